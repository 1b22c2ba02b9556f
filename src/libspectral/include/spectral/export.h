#pragma once
// Symbol visibility for the Fourier transform library: everything not marked SPECTRAL_EXPORT
// stays private. The library stands alone, so it carries its own linkage helpers.

#define SPECTRAL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define SPECTRAL_EXTERN_C_BEGIN extern "C" {
#define SPECTRAL_EXTERN_C_END }
#else
#define SPECTRAL_EXTERN_C_BEGIN
#define SPECTRAL_EXTERN_C_END
#endif
