// The Rules pane and the application picker list the installed applications
// from a cold index: every desktop file of the folders read and parsed.

#include <Platform/ApplicationResolver.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes the desktop files once, outside the timed loop, then times building a resolver and
// listing its applications.
void BM_ApplicationScan(benchmark::State& state)
{
    QTemporaryDir root;
    // Stays empty, so each application found comes from the system folder.
    const QString user = root.filePath(QStringLiteral("home/applications"));
    const QString system = root.filePath(QStringLiteral("usr/applications"));
    QDir().mkpath(user);
    QDir().mkpath(system);
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        QFile file(system + QStringLiteral("/org.example.App%1.desktop").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write a desktop file");
        // arg() replaces every %1 and leaves %U alone: for i = 7 the Exec line reads "app7 %U".
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nName[de]=Anwendung %1\n"
                                  "Icon=app-%1\nExec=app%1 %U\nCategories=Utility;Office;\nStartupWMClass=App%1\n"
                                  "Comment=An application of the benchmark\nKeywords=one;two;three;\n")
                       .arg(i)
                       .toUtf8());
    }
    // A new resolver per pass keeps its index cold. The files themselves were just written, so the
    // system may serve them from memory, and the time is no measure of a cold disk.
    for (auto _ : state) {
        Platform::ApplicationResolver resolver({ user, system }, QLocale::c());
        const auto applications = resolver.installedApplications();
        // A scan that dropped files would look faster than it is, so a wrong count ends the run as
        // an error.
        if (applications.size() != static_cast<std::size_t>(count))
            state.SkipWithError("scan lost applications");
        benchmark::DoNotOptimize(applications.data());
    }
}

BENCHMARK(BM_ApplicationScan)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
