// The end of a composite statistics data file, read backwards from its last byte: its last complete
// row, read by the row reader itself from the start of the file's last line, and its number of rows,
// counted from its line ends. A status of many files so needs no row-by-row read of any of them.
#pragma once

#include "records/composite_row.h"

#include <cstddef>
#include <string>

namespace corvane {

struct DataFileTail {
    // False for a file that holds its heading and no complete row.
    bool has_row = false;
    // The last complete row.
    CompositeStatsRow row;
    // The file ends with a row cut short after the last complete one.
    bool ends_inside_row = false;
    // The number of complete rows, when they were counted.
    long long rows = 0;
};

constexpr std::size_t kTailBlockSize = 64 * 1024;

// The file's last complete row. Lines hold one row each: the last line that is not empty is read with
// the row reader's field rules and must hold exactly 68 fields; when it holds fewer (a row cut short)
// the line before it is the last complete row. Trailing empty lines, a missing final line end and
// CR, LF or CR LF line ends all read alike. Errors: those of the row reader for a missing file, a file
// that ends inside its heading (62) and a last row that does not convert (13, 6); a last line of more
// than 68 fields raises 13. With count_rows the rows are counted as well, from the line ends before
// the last row, in large blocks.
DataFileTail read_data_file_tail(const std::string& path, bool count_rows = true,
                                 std::size_t block_size = kTailBlockSize);

} // namespace corvane
