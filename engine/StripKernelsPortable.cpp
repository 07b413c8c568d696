// The strip kernels for processors without the x86 builds: 16-byte
// vectors in the compiler's generic form.
#define ORVALO_ISA portable
#define ORVALO_ISA_NAME "portable"
#define ORVALO_VEC_BYTES 16
#include "StripKernels.inc"
