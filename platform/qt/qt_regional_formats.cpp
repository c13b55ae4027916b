// Time, date and number texts in the system's regional formats.
#include "platform/qt/qt_regional_formats.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace corvane {

std::string QtRegionalFormats::time_of_day(const DateTime& t) {
    return QLocale::system().toString(QTime(t.hour, t.minute, t.second), QStringLiteral("h:mm:ss AP")).toStdString();
}

std::string QtRegionalFormats::short_date(const DateTime& t) {
    return QLocale::system().toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat).toStdString();
}

std::string QtRegionalFormats::fixed_two_decimals(double value) {
    QLocale locale = QLocale::system();
    // Grouped even where the system's locale ("C") leaves the group separator out by default.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2).toStdString();
}

} // namespace corvane
