#pragma once

/* TLVN_ADDRESS_SANITIZER is defined in a build under AddressSanitizer, whichever compiler made
   it: GCC says so with a macro of its own, clang through __has_feature. Tests that would measure
   for minutes under the sanitizer take a smaller share of their cases there. */
#if defined(__SANITIZE_ADDRESS__)
    #define TLVN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define TLVN_ADDRESS_SANITIZER 1
    #endif
#endif

/* TLVN_THREAD_SANITIZER likewise, for a build under ThreadSanitizer. */
#if defined(__SANITIZE_THREAD__)
    #define TLVN_THREAD_SANITIZER 1
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define TLVN_THREAD_SANITIZER 1
    #endif
#endif
