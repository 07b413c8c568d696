// The strip kernels built for avx512: 64-byte vectors.
#define ORVALO_ISA avx512
#define ORVALO_ISA_NAME "avx512"
#define ORVALO_VEC_BYTES 64
#include "StripKernels.inc"
