#include "search/search_list.h"

namespace disklore {

bool SearchListOn = false;
uint8_t LoadOption = 2;

}  // namespace disklore
