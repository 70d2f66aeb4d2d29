/*
 * Serves canned HTTP responses to code under test. A connection's bytes are buffered until the
 * request head is whole; the request is then recorded, its path looked up, and the response
 * written, with the socket closed or held as that response says. Marks on the socket itself
 * remember whether it was answered and whether it is held.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(const QHostAddress& address)
    : m_address(address)
{
    // Port 0 lets the system choose a free port, so tests running side by side do not collide;
    // url() reads the chosen one back.
    m_server.listen(address, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

QUrl LocalHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_server.serverPort())
        + QString::fromLatin1(path));
}

void LocalHttpServer::route(const QByteArray& path, Response response) { m_routes.insert(path, std::move(response)); }

LocalHttpServer::Response LocalHttpServer::html(const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers)
{
    headers.prepend({ "Content-Type", "text/html; charset=utf-8" });
    return Response { 200, std::move(headers), body };
}

LocalHttpServer::Response LocalHttpServer::redirect(int status, const QByteArray& location)
{
    return Response { status, { { "Location", location } }, {} };
}

LocalHttpServer::Response LocalHttpServer::bytes(const QByteArray& body, const QByteArray& contentType)
{
    return Response { 200, { { "Content-Type", contentType } }, body };
}

QList<QByteArray> LocalHttpServer::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const Request& request : m_requests)
        paths.append(request.path);
    return paths;
}

void LocalHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The server never closes a held socket itself, so its disconnect must come from the
            // client. Sockets closed after an answer also end up here and are not counted.
            if (socket->property("held").toBool())
                ++m_closedByClient;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::readRequest(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // The head may arrive in pieces, so the reading goes on until the blank line. One request is
    // answered per connection; bytes after it are only buffered.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    // "GET /a?x=1 HTTP/1.1" gives the path "/a?x=1".
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The first colon divides name from value, so "Host: localhost:8080" keeps its port. When
        // a name is repeated the last value stays.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the lookup, so requests that get a 404 or no answer are listed too.
    m_requests.append(request);

    // The match is exact and includes the query: a route for "/a" does not serve "/a?x=1".
    const Response response = m_routes.value(request.path, Response { 404, {}, "not here" });
    if (response.ending == Response::Ending::NeverAnswer) {
        socket->setProperty("held", true);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Lengths other than the two special values are sent as they are, so a response can announce
    // 1000 bytes and carry 10.
    if (response.contentLength != -2)
        head += "Content-Length: "
            + QByteArray::number(response.contentLength == -1 ? response.body.size() : response.contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(response.body);
    if (response.ending == Response::Ending::HoldOpen)
        socket->setProperty("held", true);
    else
        socket->disconnectFromHost();
}
