// The strip kernels built for sse2: 16-byte vectors.
#define ORVALO_ISA sse2
#define ORVALO_ISA_NAME "sse2"
#define ORVALO_VEC_BYTES 16
#include "StripKernels.inc"
