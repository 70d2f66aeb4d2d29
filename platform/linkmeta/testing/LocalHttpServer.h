#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A minimal HTTP/1.1 server on 127.0.0.1 or another loopback address (a free port), on the main event
// loop, for tests of code that fetches: each path answers with a canned
// response, and every request is recorded. Connections close after each
// answer unless the response holds them open.
class LocalHttpServer final : public QObject {
    Q_OBJECT

public:
    struct Response {
        enum class Ending {
            Close, // send everything, then close
            HoldOpen, // send everything, keep the connection open
            NeverAnswer, // read the request, send nothing
        };

        int status { 200 };
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The Content-Length sent; -1 sends the body's own length, -2 none.
        qint64 contentLength { -1 };
        Ending ending { Ending::Close };
    };

    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QHash<QByteArray, QByteArray> headers; // names lower case
    };

    explicit LocalHttpServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QByteArray& path) const;

    void route(const QByteArray& path, Response response);
    static Response html(const QByteArray& body, QList<QPair<QByteArray, QByteArray>> headers = {});
    static Response redirect(int status, const QByteArray& location);
    static Response bytes(const QByteArray& body, const QByteArray& contentType);

    QList<Request> requests() const { return m_requests; }
    QList<QByteArray> requestedPaths() const;
    bool wasRequested(const QByteArray& path) const { return requestedPaths().contains(path); }
    // Connections the client closed while the server still held them.
    int closedByClientCount() const { return m_closedByClient; }

private:
    void accept();
    void readRequest(QTcpSocket* socket);

    QTcpServer m_server;
    QHostAddress m_address;
    QHash<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_closedByClient { 0 };
};
