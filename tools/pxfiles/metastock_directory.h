// A MetaStock data directory on disk: reading its index (MASTER, EMASTER, XMASTER) and writing or
// replacing one security so that every other byte stays as it was and a kill at any moment leaves
// each file with either its old or its new content.
#pragma once

#include "tools/pxfiles/metastock_format.h"
#include "tools/pxfiles/price_file.h"

#include <string>
#include <vector>

namespace corvane::pxfiles {

// The securities of a directory in index order: MASTER's records, then XMASTER's. A directory
// without MASTER is empty. Raises ConversionError for a missing directory or damaged index files.
std::vector<Security> read_index(const std::string& directory);

// Writes the price file's security into the directory: an existing one (same symbol and period)
// keeps its F-number and gets a new data file, name and dates; a new one takes the lowest free
// F-number. Data file first, index files last, each through a temporary file that is synced and
// renamed into place. Nothing is changed when anything fails before the first rename.
void write_security(const std::string& directory, const PriceFile& prices);

} // namespace corvane::pxfiles
