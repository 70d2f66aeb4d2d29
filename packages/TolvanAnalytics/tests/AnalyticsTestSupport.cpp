/*
 * Gives the analytics tests a shared text form for what they observe. The recording provider and
 * clients turn each call into one string, through the describe overloads where property maps are
 * involved, and append it to a Journal that a test compares with the calls it expects. Journals
 * are held by reference, so a Journal must outlive the recorders writing to it. For clients that
 * write to a file instead, readJsonLines gives tests the lines back as parsed values.
 */
#include "AnalyticsTestSupport.h"

#include <Platform/DispatchQueue.h>

#include <TolvanLogging/LoggingConfiguration.h>

#include <gtest/gtest.h>

#include <fstream>

#include "AnalyticsQueue.h"

namespace TolvanAnalytics::Testing {

void configureLogging()
{
    static std::once_flag once;
    // Fixtures call this from SetUp before each test, so the flag turns every call after the first
    // into a no-op.
    std::call_once(once, [] { TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::debug); });
}

std::string describe(const std::optional<AnalyticsPropertyValue>& value)
{
    if (!value)
        return "absent";
    // Only text is quoted, which keeps the text "5" apart from the integer 5 and the text "absent"
    // apart from a missing value.
    if (const auto* text = value->asText())
        return "\"" + *text + "\"";
    return value->description();
}

namespace {

// One template serves both property map types: a mapped value only has to convert to the optional
// that describe takes, so a plain value works as well as an optional one.
template<typename Map>
std::string describeMap(const Map& properties)
{
    std::string text = "{";
    for (const auto& [key, value] : properties) {
        // The opening brace already makes the size 1, so a larger size means an entry was written
        // and a separator is due. Two entries give {count: 2, message: "Busy"}, and an empty map
        // gives {}.
        if (text.size() > 1)
            text += ", ";
        text += key + ": " + describe(value);
    }
    return text + "}";
}

} // namespace

std::string describe(const AnalyticsProperties& properties) { return describeMap(properties); }
std::string describe(const ProjectAnalyticsClient::Properties& properties) { return describeMap(properties); }

std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> lines;
    std::ifstream stream(file);
    std::string line;
    // A file that cannot be opened ends the loop at once and yields an empty vector without
    // failing the test, so callers check the size before indexing.
    while (std::getline(stream, line)) {
        // The last argument turns exceptions off: bad input, a blank line included, comes back as
        // a discarded value instead of throwing.
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << line;
        // A discarded value is pushed too, so indexes keep matching line positions after a
        // failure.
        lines.push_back(std::move(parsed));
    }
    return lines;
}

void Journal::add(std::string entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

std::vector<std::string> Journal::entries() const
{
    // The copy is made under the lock, so the caller can walk the result while other threads keep
    // adding.
    std::lock_guard lock(m_mutex);
    return m_entries;
}

RecordingProvider::RecordingProvider(std::string name, Journal& journal)
    : m_name(std::move(name))
    , m_journal(journal)
{
}

void RecordingProvider::record(std::string entry)
{
    // exchange returns the previous flag, so true means another call has entered and not yet left.
    // m_sawOverlap is never reset: one overlap marks the provider for the rest of its life.
    if (m_inCall.exchange(true))
        m_sawOverlap = true;
    if (!analyticsQueue().isCurrent())
        ++m_callsOffQueue;
    m_journal.add(m_name + "." + entry);
    // Cleared only after the journal write, so the whole body counts as the call when overlaps are
    // looked for.
    m_inCall = false;
}

void RecordingProvider::setUserID(const std::string& id) { record("setUserID(" + id + ")"); }

void RecordingProvider::setUserProperties(const AnalyticsProperties& properties)
{
    record("setUserProperties(" + describe(properties) + ")");
}

void RecordingProvider::logEvent(const std::string& name, const AnalyticsProperties& properties)
{
    record("logEvent(" + name + ", " + describe(properties) + ")");
}

RecordingProjectClient::RecordingProjectClient(Journal& journal)
    : m_journal(journal)
{
}

void RecordingProjectClient::identify(const std::string& distinctID) { m_journal.add("identify(" + distinctID + ")"); }

void RecordingProjectClient::registerSuperProperties(const Properties& properties)
{
    m_journal.add("registerSuperProperties(" + describe(properties) + ")");
}

void RecordingProjectClient::unregisterSuperProperty(const std::string& name)
{
    m_journal.add("unregisterSuperProperty(" + name + ")");
}

void RecordingProjectClient::setProfileProperties(const Properties& properties)
{
    m_journal.add("setProfileProperties(" + describe(properties) + ")");
}

void RecordingProjectClient::removeProfileProperties(const std::vector<std::string>& names)
{
    // Names keep the order the caller gave: a and b become [a, b], and an empty vector still
    // records a call, as [].
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : ", ") + name;
    m_journal.add("removeProfileProperties([" + list + "])");
}

void RecordingProjectClient::track(const std::string& event, const Properties& properties)
{
    m_journal.add("track(" + event + ", " + describe(properties) + ")");
}

RecordingSuiteClient::RecordingSuiteClient(Journal& journal)
    : m_journal(journal)
{
}

void RecordingSuiteClient::setUserID(const std::string& id) { m_journal.add("setUserID(" + id + ")"); }

void RecordingSuiteClient::setDefaultEventParameters(const AnalyticsProperties& parameters)
{
    m_journal.add("setDefaultEventParameters(" + describe(parameters) + ")");
}

void RecordingSuiteClient::setUserProperty(const std::string& name, const std::optional<std::string>& value)
{
    // Quotes mark a value that was passed, so the text "none" cannot be mistaken for a missing
    // value, which is written as a bare none.
    m_journal.add("setUserProperty(" + name + ", " + (value ? "\"" + *value + "\"" : "none") + ")");
}

void RecordingSuiteClient::logEvent(const std::string& name, const AnalyticsProperties& parameters)
{
    m_journal.add("logEvent(" + name + ", " + describe(parameters) + ")");
}

} // namespace TolvanAnalytics::Testing
