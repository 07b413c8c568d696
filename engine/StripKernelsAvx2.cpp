// The strip kernels built for avx2: 32-byte vectors.
#define ORVALO_ISA avx2
#define ORVALO_ISA_NAME "avx2"
#define ORVALO_VEC_BYTES 32
#include "StripKernels.inc"
