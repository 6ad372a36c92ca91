/* The C interface of the Corvane engine. */
#ifndef CORVANE_H
#define CORVANE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CORVANE_BUILDING_LIBRARY)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

/* Releases a text returned by the engine; a null text is ignored. */
CORVANE_API void free_cstring(void* thread, char* text);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
