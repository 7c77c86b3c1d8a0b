// What must hold of the tool's diagnostic log (RXFLASH_LOG) whatever the
// drivers answered: it begins with its header, and every line keeps to the
// log's form, "<milliseconds> <event> key=value ...", in printable ASCII,
// a value with a space in double quotes, so that no string a driver hands
// back, however long or odd, can break a line or make one up.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// One line per line that breaks the form; empty when all keep it.
std::vector<std::string> CheckLog(const std::string& log);

} // namespace fuzz
