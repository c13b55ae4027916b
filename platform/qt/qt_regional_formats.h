// Time, date and number texts in the system's regional formats.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtRegionalFormats : public RegionalFormats {
public:
    std::string time_of_day(const DateTime& t) override;
    std::string short_date(const DateTime& t) override;
    std::string fixed_two_decimals(double value) override;
};

} // namespace corvane
