// corvanesync-config against the window: one installation set up with the command, another with mouse
// and keys on the window offscreen, both against the same data server; their files are compared.
#include "tests/window/config_window_test.h"

#include "app/qt/main_window.h"
#include "app/qt/model_tab_widget.h"
#include "platform/sodium/sodium_secret_protector.h"
#include "settings/settings_table.h"
#include "tests/support/fixture.h"
#include "tests/support/test_server.h"
#include "tests/window/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <filesystem>
#include <memory>

namespace corvane::test {

namespace {

namespace fs = std::filesystem;

const char* const kMasterFile = "Alpha Fund (AAA),AAA\r\nBeta Index (BBB),$BBB\r\nGamma ETF (CCC),CCC\r\n"
                                "Delta Trust (DDD),DDD\r\n";

// The settings file's lines with the password's value apart.
struct SettingsLines {
    std::vector<std::string> others;
    std::string password;
};
SettingsLines split_password(const std::vector<std::string>& lines) {
    SettingsLines split;
    for (const std::string& line : lines) {
        if (line.rfind("Password,", 0) == 0)
            split.password = line.substr(9);
        else
            split.others.push_back(line);
    }
    return split;
}

} // namespace

void ConfigWindowTest::command_and_window_write_the_same_settings_and_list_files() {
#ifndef CORVANE_CONFIG_PROGRAM
    QSKIP("corvanesync-config is not built on this system");
#else
    TestServer server;
    server.put("/corvanefiles/data/Masterfile2.csv", kMasterFile);

    // The command, in a portable installation of its own, its password key in a folder of its own.
    TempInstall command_install;
#ifdef _WIN32
    const std::string config = command_install.program_dir() + "corvanesync-config.exe";
#else
    const std::string config = command_install.program_dir() + "corvanesync-config";
#endif
    fs::copy_file(path_of(CORVANE_CONFIG_PROGRAM), path_of(config));
    const std::string key_directory = command_install.path("config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The key's folder comes from XDG_CONFIG_HOME on Linux and from APPDATA on Windows.
#ifdef _WIN32
    environment.insert(QStringLiteral("APPDATA"), QString::fromStdString(key_directory));
    const std::string command_key_directory = key_directory + "\\CorvaneSync";
#else
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(key_directory));
    const std::string command_key_directory = key_directory + "/corvanesync";
#endif
    environment.remove(QStringLiteral("CORVANESYNC_HOME"));
    auto run = [&](const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(config), arguments);
        if (!process.waitForStarted(10000)) return QStringLiteral("did not start");
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return QStringLiteral("did not end");
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("status %1: ").arg(process.exitCode()) +
                   QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    };
    const QString address = QString::fromStdString(server.address());
    QCOMPARE(run({QStringLiteral("password")}, "s3cret\n"), QString());
    QCOMPARE(run({QStringLiteral("set"), QStringLiteral("UserName"), QStringLiteral("subscriber")}),
             QString());
    QCOMPARE(run({QStringLiteral("set"), QStringLiteral("IPAddress"), address}), QString());
    QCOMPARE(run({QStringLiteral("list"), QStringLiteral("1"), QStringLiteral("vendor"),
                  QStringLiteral("Reuters")}),
             QString());
    QCOMPARE(
        run({QStringLiteral("list"), QStringLiteral("1"), QStringLiteral("periods"), QStringLiteral("D,W")}),
        QString());
    QCOMPARE(run({QStringLiteral("list"), QStringLiteral("1"), QStringLiteral("add"), QStringLiteral("AAA"),
                  QStringLiteral("$BBB"), QStringLiteral("CCC")}),
             QString());

    // The window, in the other installation: the same choices with mouse and keys.
    FormFixture fixture;
    Form1& form = *fixture.form;
    QVERIFY(!fixture.load_and_report_end());
    MainWindow window(form);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    auto show_page = [&](int page) {
        window.tabs()->setCurrentIndex(page);
        QApplication::processEvents();
    };
    auto click = [&](const char* name) { QCOMPARE(click_where_seen(window.widget(name)), QString()); };
    auto type_into = [&](const char* name, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(window.widget(name));
        QVERIFY(edit);
        click(name);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    };
    show_page(2);
    type_into("UserName", QStringLiteral("subscriber"));
    type_into("Password", QStringLiteral("s3cret"));
    type_into("IPAddress", address);
    QTRY_VERIFY(fs::exists(path_of(fixture.install.path("Masterfile2.csv"))));
    show_page(3);
    click("DownloadList1");
    click("VendorReuters");
    click("DailyInterval");
    click("WeeklyInterval");
    for (const QString& symbol : {QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")}) {
        type_into("Text5", symbol);
        click("AddByString");
    }
    QCOMPARE(form.List6.count(), 3);
    click("SaveDownloadList");
    QVERIFY(fixture.tp.dialogs.boxes.empty());

    // The list files alike to the byte; the settings files too, but for the password's sealed value,
    // which each save seals afresh (and the window's scripted platform seals its own way): both hold
    // the password sealed, and it unseals to the same text.
    const std::string list_file = "Feedlet/Download1.csv";
    QCOMPARE(QString::fromStdString(read_file(command_install.path(list_file))),
             QString::fromStdString(read_file(fixture.install.path(list_file))));
    const SettingsLines by_command = split_password(read_lines(command_install.path("Feedlet/Feedlet.ini")));
    const SettingsLines by_window = split_password(read_lines(fixture.install.path("Feedlet/Feedlet.ini")));
    QCOMPARE(by_command.others.size(), std::size_t(89));
    for (std::size_t i = 0; i < by_command.others.size() && i < by_window.others.size(); ++i)
        QCOMPARE(QString::fromStdString(by_command.others[i]), QString::fromStdString(by_window.others[i]));
    QCOMPARE(by_command.others.size(), by_window.others.size());
    const std::string settings = read_file(command_install.path("Feedlet/Feedlet.ini"));
    QVERIFY(settings.find("s3cret") == std::string::npos);
    SodiumSecretProtector command_secrets(command_key_directory);
    QVERIFY(command_secrets.is_protected(by_command.password));
    QCOMPARE(command_secrets.unprotect(by_command.password).value_or(""), std::string("s3cret"));
    QVERIFY(fixture.tp.secrets.is_protected(by_window.password));
    QCOMPARE(fixture.tp.secrets.unprotect(by_window.password).value_or(""), std::string("s3cret"));
    // Line ends and order: the whole files agree once the password's value is set aside.
    QCOMPARE(read_file(command_install.path("Feedlet/Feedlet.ini")).size() - by_command.password.size(),
             read_file(fixture.install.path("Feedlet/Feedlet.ini")).size() - by_window.password.size());
#endif
}

void ConfigWindowTest::help_page_lists_every_key_of_the_settings_file_in_its_order() {
    // The installed page, as the window shows it from the program's Docs.
    const std::string page = read_file(std::string(CORVANE_DOCS_DIR) + "/SetUpWithoutWindow.htm");
    std::size_t from = 0;
    for (const SettingDefinition& setting : kSettings) {
        const std::string row = "<tr><td><code>" + std::string(setting.key) + "</code></td>";
        const std::size_t at = page.find(row, from);
        QVERIFY2(at != std::string::npos, std::string(setting.key).c_str());
        from = at + row.size();
    }
    for (const char* part : {"DownloadN.csv", "Please select a Data Vendor!", "corvanesync-config password",
                             "list N add SYMBOL", "DailyInterval,1"})
        QVERIFY2(page.find(part) != std::string::npos, part);
}

} // namespace corvane::test
