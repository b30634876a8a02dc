// A module whose four entries are data, not functions: the engine must refuse it rather than
// call into bytes.
#include <cstdint>

#define ZV_DATA_EXPORT extern "C" __attribute__((visibility("default")))

ZV_DATA_EXPORT const uint8_t getNumVimoPlugins[16] = {0xFF, 0xFF, 0xFF, 0xFF};
ZV_DATA_EXPORT const uint8_t fillVimoPluginInfo[16] = {0xFF, 0xFF, 0xFF, 0xFF};
ZV_DATA_EXPORT const uint8_t newInstance[16] = {0xFF, 0xFF, 0xFF, 0xFF};
ZV_DATA_EXPORT const uint8_t deleteInstance[16] = {0xFF, 0xFF, 0xFF, 0xFF};
