// The engine as a shared object other programs load: vimoOpcode, the one entry point through
// which the Audio Unit bridge drives it. An instance hosts one instrument module named by the
// setup file "<data folder>/VimoSetup.xml", a property list:
//   instrument  path of the module (relative paths start at the data folder)
//   init        the module's initialisation text (for the Talker "voice|voice folder")
//   text        the lyric text block the editor would have written
// Without a setup file the instance renders silence. MIDI from the bridge becomes the plugin
// frame's events; the instrument's first channel goes to every output channel.
#pragma once

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t vimoOpcode(void* target, int32_t opcode,
                                                                     void* p1, void* p2, void* p3,
                                                                     int32_t i1, int32_t i2,
                                                                     int32_t i3, float f);
