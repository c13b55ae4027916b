// The window's current composite row, taken column by column by name.
#include "form/form1.h"

namespace corvane {

ColumnValue Form1::GetColumnValue(const std::string& column_name) const {
    return column_value(CompositeRow, column_name);
}

} // namespace corvane
