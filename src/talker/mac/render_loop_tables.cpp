// The render loop's tables: the multiplication table and the decaying sine pages are fixed by
// the voice; the noise tables are ours, made here at compile time.
#include "talker/mac/render_loop.h"
#include "talker/mac/render_loop_table_makers.h"

namespace acme {
namespace {

using namespace macintalk_tables;

constexpr MulTable kMul(false);
constexpr SinTable kSin;
constexpr NoiseTable kNoise(0x2545F491u);

} // namespace

const uint8_t* const MacintalkRenderLoop::cMulTbl = kMul.v;
const uint8_t* const MacintalkRenderLoop::cSinTbl = kSin.v;
const uint8_t* const MacintalkRenderLoop::cSinTblEnd = kSin.v + 17 * 64;
const uint8_t* const MacintalkRenderLoop::cNoiTbl = kNoise.v;

} // namespace acme
