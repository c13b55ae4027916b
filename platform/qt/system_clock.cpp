// The system's clock: local date and time of day, and a clock for measuring waits.
#include "platform/qt/system_clock.h"

#include "base/local_time.h"

#include <chrono>
#include <ctime>

namespace corvane {

namespace {

struct LocalNow {
    std::tm tm{};
    std::time_t moment = 0;
    double fraction = 0; // of the current second
};

LocalNow local_now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t whole = system_clock::to_time_t(now);
    // to_time_t may round; the fraction is taken against the second it gave.
    auto since = now - system_clock::from_time_t(whole);
    if (since < system_clock::duration::zero()) {
        whole -= 1;
        since += seconds(1);
    }
    LocalNow result;
    local_time(whole, result.tm);
    result.moment = whole;
    result.fraction = duration<double>(since).count();
    return result;
}

} // namespace

DateTime SystemClock::now() {
    const LocalNow now = local_now();
    const std::tm& tm = now.tm;
    DateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second counts as the last one of its minute
    t.utc_offset_minutes = static_cast<int>(utc_offset_seconds(now.moment, now.tm) / 60);
    return t;
}

double SystemClock::seconds_since_midnight() {
    LocalNow now = local_now();
    int second = now.tm.tm_sec > 59 ? 59 : now.tm.tm_sec;
    return now.tm.tm_hour * 3600.0 + now.tm.tm_min * 60.0 + second + now.fraction;
}

double SystemClock::monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace corvane
