/* The public header compiles as C and its records have the documented layout. */
#include <stddef.h>
#include <stdio.h>

#include "rfc/rfc.h"

/* Compares the compiled layout of RFC_ATTRIBUTES and the sizes of the handles with fixed numbers.
   A mismatch is printed and counted in the local failures, which the macro expects in scope, and
   the run goes on, so that one run shows every difference before main turns the count into its
   exit status. */
#define EXPECT_OFFSET(field, expected)                                                                      \
  if (offsetof(RFC_ATTRIBUTES, field) != (expected)) {                                                      \
    printf("RFC_ATTRIBUTES." #field " at %zu, expected %d\n", offsetof(RFC_ATTRIBUTES, field), (expected)); \
    failures++;                                                                                             \
  }

int main(void) {
  int failures = 0;
  /* Two neighbouring offsets give the room of the first field: own_host has 166 - 65 = 101 bytes. */
  EXPECT_OFFSET(destination, 0);
  EXPECT_OFFSET(own_host, 65);
  EXPECT_OFFSET(partner_host, 166);
  EXPECT_OFFSET(system_number, 267);
  EXPECT_OFFSET(system_id, 270);
  EXPECT_OFFSET(client, 279);
  EXPECT_OFFSET(user, 283);
  EXPECT_OFFSET(language, 296);
  EXPECT_OFFSET(trace, 299);
  EXPECT_OFFSET(own_codepage, 301);
  EXPECT_OFFSET(partner_codepage, 306);
  EXPECT_OFFSET(role, 311);
  EXPECT_OFFSET(own_release, 313);
  EXPECT_OFFSET(partner_release, 318);
  EXPECT_OFFSET(kernel_release, 323);
  EXPECT_OFFSET(partner_type, 328);
  EXPECT_OFFSET(own_bytes_per_char, 330);
  EXPECT_OFFSET(partner_bytes_per_char, 332);
  EXPECT_OFFSET(program, 334);
  EXPECT_OFFSET(session_id, 375);
  EXPECT_OFFSET(compression, 408);
  EXPECT_OFFSET(reserved, 410);
  /* The offsets cannot show bytes added behind the start of reserved; the total size does. */
  if (sizeof(RFC_ATTRIBUTES) != RFC_ATTRIBUTES_SIZE) {
    printf("RFC_ATTRIBUTES is %zu bytes\n", sizeof(RFC_ATTRIBUTES));
    failures++;
  }
  if (sizeof(RFC_HANDLE) != 4 || sizeof(RFC_TYPEHANDLE) != 4) {
    printf("handles are not 32-bit\n");
    failures++;
  }
  return failures == 0 ? 0 : 1;
}
