// corvanesync-config against the window: the same choices made once with the command and once with
// mouse and keys on the window give the same settings file and list file.
#pragma once

#include <QObject>

namespace corvane::test {

class ConfigWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void command_and_window_write_the_same_settings_and_list_files();
    void help_page_lists_every_key_of_the_settings_file_in_its_order();
};

} // namespace corvane::test
