// The system-to-user copier: every string value of the engine's system preference file whose
// key path and value the user's file does not hold is written to the user's preferences.
#pragma once

#include "platform/cf/property_list.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zelvar {

// The engine's preference domain.
extern std::string gConfigName;

namespace copier {

// Keys of a value's path, then the value.
using PairList = std::vector<std::string>;

// Pairs indexed by their elements joined with NUL, which no key or value holds: two different
// paths can never share an entry, and the order is that of the joined texts.
using PairIndex = std::map<std::string, PairList>;

// The printed key text: the elements run together.
std::string keyText(const PairList& pair);

// Walk a value with the path that led to it: every string leaf goes into the index ("Add "
// lines), or is taken out of it when there ("Remove " lines). A key or string that does not
// fit 1024 bytes of UTF-8 is skipped with everything below it.
void listAdd(const cf::PlistValue* value, PairList path, PairIndex& index, std::ostream& out);
void listRemove(const cf::PlistValue* value, PairList path, PairIndex& index, std::ostream& out);

// The system's pairs the user's file lacks, in index order; true when there is one. A file that
// exists but cannot be read (damaged, nested too deep, a FIFO, no permission) counts as empty
// and is named in unreadable as "path: cause".
bool listMissingKeyValuesFromUserConfig(std::vector<PairList>& missing, std::ostream& out,
                                        std::vector<std::string>& unreadable);

// The whole program; the return value is the exit code: 0, or 1 when a value could not be
// written (the user holds something else than a string there, or the file cannot be saved). A
// preference file that could not be read is named on err with the cause.
int run(std::ostream& out, std::ostream& err);

} // namespace copier
} // namespace zelvar
