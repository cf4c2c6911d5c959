/* call_selftest.exe: a program that links VELSERVICE.dll's import library
 * and calls two of its exports: the self-test and one text of the string
 * table. Prints what they answer; exit code 0 when both answered. */
#include <stdio.h>
#include <windows.h>

#include "velservice.h"

int main(void) {
  WCHAR text[80];
  WCHAR name[VEL_TEXT_CHARS];
  const BOOL tested = crvTest(text);
  const int length = VUtilGetString(101, name);
  printf("crvTest: %d, \"%ls\"\n", (int)tested, tested ? text : L"");
  printf("VUtilGetString(101): %d, \"%ls\"\n", length, length > 0 ? name : L"");
  return tested && length > 0 ? 0 : 1;
}
