#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TolvanCore::Sync {

// Keys of local saves that are not in the change log yet: the monitor notes
// them the moment the view context saves, the tracking step forgets them
// once written. A download never overwrites them. Thread-safe.
class UnsentKeys {
public:
    void add(const QString& objectURI, const std::vector<std::string>& keys);
    void forget(const QString& objectURI, const std::vector<std::string>& keys);
    std::set<std::string> keysOf(const QString& objectURI) const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, std::multiset<std::string>> m_keys;
};

} // namespace TolvanCore::Sync
