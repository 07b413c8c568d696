#pragma once
// The engine's kept walk: the plan, the source data the workers read and
// the walk itself, reused by the next image of the same size and settings.
#include "AlignedAlloc.h"
#include "EyeEngine.h"
#include "TileWalk.h"

struct TEyeEngine::TWalkCache {
  TWalkPlan plan;                    // the walk holds a reference to it
  int step = 0;                      // the plan's tile step
  TAlignedDoubles factors;           // |g| of the eye filter, in chunks (TWalkInput)
  TAlignedBuffer<uint16_t> gray;     // gray plans: R + G + B of every pixel, in chunks
  TAlignedBuffer<uint8_t> channels;  // colour plans: the three byte planes, in chunks
  std::unique_ptr<TTileWalk> walk;
};
