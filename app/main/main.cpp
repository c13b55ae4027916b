// The program: the real platform, the window object's start-up, and the window for an interactive
// start. An unattended start ends inside Form_Load and never shows the window.
#include "form/form1.h"
#include "installation/installation.h"
#include "app/qt/main_window.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "base/version.h"
#include "platform/curl/curl_http_client.h"
#include "platform/environment.h"
#include "platform/native.h"
#ifndef _WIN32
#include "platform/posix/display_probe.h"
#endif
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_notifier.h"
#include "platform/qt/qt_program_end.h"
#include "platform/qt/qt_regional_formats.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/qt/system_clock.h"
#include "platform/sodium/sodium_secret_protector.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A display that does not answer makes the toolkit abort: before it starts, the platform is chosen
// from the displays that answer, offscreen when none does. True when the start runs offscreen for
// that reason.
bool choose_platform_for_displays() {
#ifdef _WIN32
    // Windows always has its desktop: the windows platform, or the one QT_QPA_PLATFORM names.
    return false;
#else
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    const bool wayland_plugin =
        !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
    const std::string platform = corvane::platform_for_displays(wayland_plugin);
    if (platform.empty()) return false;
    qputenv("QT_QPA_PLATFORM", QByteArray(platform.c_str()));
    return platform == "offscreen";
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("CorvaneSync %s\n", corvane::kVersion);
        return 0;
    }
    const bool no_display_answers = choose_platform_for_displays();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneSync"));
    QGuiApplication::setDesktopFileName(QStringLiteral("corvanesync"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/corvanesync-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    // Without a display no box is shown: nobody could answer it.
    corvane::QtDialogs dialogs(corvane::has_display(QGuiApplication::platformName().toStdString()));
    corvane::QtEventPump events;
    corvane::SystemClock clock;
    corvane::QtRegionalFormats formats;
    corvane::SodiumSecretProtector secrets;
    corvane::CurlHttpClient http(events);
    corvane::SystemProcessRunner processes;
    corvane::QtUrlOpener urls;
    corvane::QtProgramEnd ending;
    corvane::SystemConsole console;
    corvane::SystemInstanceLock lock;
    corvane::SystemNotifier notifier;
    corvane::SystemCommandRunner commands;
    corvane::Platform platform{dialogs, events, clock, formats, secrets, http, processes, urls, ending, console, lock};
    platform.notifier = &notifier;
    platform.commands = &commands;

    // The program's own files lie relative to the program; a program installed under the system
    // layout works on the user's own installation, made or brought up to date here.
    auto environment = [](const char* name) -> const char* { return corvane::environment_value(name); };
    corvane::InstallationPlaces places;
    try {
        const std::string program_directory = QCoreApplication::applicationDirPath().toStdString();
        places = corvane::locate_installation(program_directory, environment);
        const corvane::PreparedInstallation prepared = corvane::prepare_installation(places);
        for (const std::string& failure : prepared.failures)
            console.error_line("CorvaneSync: " + failure);
        if (prepared.made_private)
            console.error_line(
                "CorvaneSync: the installation " +
                corvane::text_of(corvane::path_of(places.installation).parent_path().parent_path()) +
                " was open to other users; it is now the user's alone (mode 0700)");
    } catch (const std::exception& e) {
        console.error_line(std::string("CorvaneSync: the installation cannot be made - ") + e.what());
        dialogs.message_box(std::string("The CorvaneSync installation cannot be made: ") + e.what(),
                            "CorvaneSync", corvane::Buttons::OK, corvane::Icon::Critical);
        return corvane::Form1::kExitRunNotStarted;
    }
    // The program starts in its installation, where "RunListNum.txt" is read.
    std::error_code ec;
    if (places.per_user) std::filesystem::current_path(corvane::path_of(places.installation), ec);

    corvane::Form1 form(platform, places.installation);
    form.ProgramsDirectory = places.programs;
    form.ServiceWebSiteAddress = corvane::installation_value(places, "ServiceWebSiteAddress");
#ifdef _WIN32
    form.LauncherPath = corvane::text_of(corvane::path_of(places.programs) / "corvanesync-run.exe");
#else
    form.LauncherPath = corvane::text_of(corvane::path_of(places.programs) / "corvanesync-run");
#endif
    form.InstallationEnvironment = places.environment;

    // The master file refresh of an interactive start waits until the window is shown.
    form.DeferStartupRefresh = true;
    std::string start_failure;
    try {
        form.Form_Load();
    } catch (const corvane::AppError& e) {
        form.WriteLog("Form_Load Error Number " + corvane::NumberText(e.number()) + " - " + e.description(), form.PeriodName);
        start_failure = "CorvaneSync: Form_Load Error Number " + std::to_string(e.number()) + " - " + e.description();
        console.error_line(start_failure);
        if (form.RunListNumber >= 1) form.ExitStatus = corvane::Form1::kExitRunNotStarted;
    } catch (const std::exception& e) {
        form.WriteLog(std::string("Form_Load Error - ") + e.what(), form.PeriodName);
        start_failure = std::string("CorvaneSync: Form_Load Error - ") + e.what();
        console.error_line(start_failure);
        if (form.RunListNumber >= 1) form.ExitStatus = corvane::Form1::kExitRunNotStarted;
    }
    // An unattended start never shows the window, even when its start-up failed.
    if (form.RunListNumber >= 1) {
        if (form.ExitStatus == corvane::Form1::kExitRunNotStarted) {
            if (form.ListNumber == "0") form.ListNumber = std::to_string(form.RunListNumber);
            form.RecordRunHistory(form.ExitStatus, {start_failure});
            form.NotifyRunSummary(start_failure);
        }
        ending.end_program(form.ExitStatus);
    }
    // A window nobody can see would hold the installation for ever.
    if (no_display_answers) {
        console.error_line("CorvaneSync: no display answers (DISPLAY, WAYLAND_DISPLAY); the window cannot be shown");
        ending.end_program(corvane::Form1::kExitRunNotStarted);
    }

    corvane::MainWindow window(form);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    window.show();
    // A moment after the show, so that the window's first frame reaches the screen before the fetch.
    QTimer::singleShot(30, &window, [&form] { form.AfterWindowShown(); });
    return app.exec();
}
