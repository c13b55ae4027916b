// Writing issue records of the list files.
#include "lists/list_records.h"

namespace corvane {

std::string list_record(std::string_view name, std::string_view symbol) {
    std::string record;
    if (name.find(',') != std::string_view::npos) {
        record = "\"";
        record += name;
        record += "\"";
    } else {
        record = name;
    }
    record += ",";
    record += symbol;
    return record;
}

std::string list_file_record(std::string_view item) {
    // The split is at the last comma, so the name may hold commas: Alpha, Beta,AB gives the name
    // Alpha, Beta and the symbol AB, written as "Alpha, Beta",AB.
    std::size_t comma = item.rfind(',');
    // An item without a comma comes back unchanged.
    if (comma == std::string_view::npos) return std::string(item);
    return list_record(item.substr(0, comma), item.substr(comma + 1));
}

} // namespace corvane
