#pragma once

#include <Platform/WorkspaceOpener.h>

#include <QString>
#include <QUrl>

#include <vector>

namespace Platform {

// A workspace opener that notes what it is asked to open, in order, and
// answers what the test set (opened, by default). It applies no allow-list:
// tests of the list itself use WorkspaceOpenerImpl. Main thread only.
class FakeWorkspaceOpener final : public WorkspaceOpener {
public:
    struct Request {
        QUrl url; // for a link
        QString path; // for a file

        bool operator==(const Request&) const = default;
    };

    void setResult(OpenResult result) { m_result = result; }
    const std::vector<Request>& requests() const { return m_requests; }

    // WorkspaceOpener
    [[nodiscard]] OpenResult openURL(const QUrl& url) override
    {
        m_requests.push_back({ url, {} });
        return m_result;
    }
    [[nodiscard]] OpenResult openFile(const QString& path) override
    {
        m_requests.push_back({ {}, path });
        return m_result;
    }

private:
    OpenResult m_result { OpenResult::Action::Opened, std::nullopt };
    std::vector<Request> m_requests;
};

} // namespace Platform
