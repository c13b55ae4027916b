// The local calendar time of a moment, by the C library of each system (localtime_r on POSIX
// systems, localtime_s on Windows), and the local time's offset from UTC at that moment.
#pragma once

#include <ctime>

namespace corvane {

// False when the moment cannot be shown in local time.
inline bool local_time(std::time_t moment, std::tm& local) {
#ifdef _WIN32
    return ::localtime_s(&local, &moment) == 0;
#else
    return ::localtime_r(&moment, &local) != nullptr;
#endif
}

// The UTC calendar time of a moment; false when it cannot be had.
inline bool utc_time(std::time_t moment, std::tm& utc) {
#ifdef _WIN32
    return ::gmtime_s(&utc, &moment) == 0;
#else
    return ::gmtime_r(&moment, &utc) != nullptr;
#endif
}

// Seconds east of UTC of the local time `local` that `moment` gave.
inline long utc_offset_seconds(std::time_t moment, const std::tm& local) {
#ifdef _WIN32
    std::tm copy = local;
    return static_cast<long>(::_mkgmtime(&copy) - moment);
#else
    (void)moment;
    return static_cast<long>(local.tm_gmtoff);
#endif
}

} // namespace corvane
