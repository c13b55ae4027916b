// The converter batch files: one "PxFiles" line per price file written completely, appended in the
// order the files were written.
#include "form/form1.h"

namespace corvane {

namespace {

// A path goes into the line in double quotes, so that the batch runner hands it to the converter as
// one argument whatever blanks or special characters it holds; a path that quotes cannot carry
// (a double quote, a line end, a NUL) is refused.
std::string quoted_path(const std::string& path) {
    for (char c : path)
        if (c == '"' || c == '\r' || c == '\n' || c == '\0')
            throw AppError(err::BadFileName, "Bad file name: " + path + " cannot be passed to the converter");
    return '"' + path + '"';
}

} // namespace

void Form1::AppendConverterLine(const std::string& batch_file, const std::string& price_file,
                                const std::string& output_directory) {
    append_line(batch_file, "PxFiles -f " + quoted_path(price_file) + " -r fileReplace -o " +
                                quoted_path(output_directory));
}

} // namespace corvane
