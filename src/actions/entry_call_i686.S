/* The one place where the library calls into an action library.
 *
 *   int32_t vel_call_entry_point(const void* entry, uint32_t argument, int32_t* stack_moved);   (__cdecl)
 *
 * Calls entry with its one 32-bit argument and returns what it returned in
 * EAX. An entry point is WINAPI (stdcall): it takes its argument off the
 * stack itself. A library built with another convention does not (a
 * __cdecl function leaves it there), or takes more (a WINAPI function
 * declared with two arguments), and the caller's stack pointer would then be
 * wrong after the call. Here it is restored from the frame whatever the
 * callee did, and *stack_moved receives how far the callee left it from
 * where a WINAPI callee leaves it: 0 for WINAPI, -4 for __cdecl.
 *
 * A gap of 16 bytes lies between the saved registers and the argument: a
 * callee declared with more arguments than it is given reads and may write
 * them there, not in the saved registers. EBX, ESI and EDI are saved and
 * restored here as well, so that a callee that breaks the rules for them
 * does not break its caller.
 *
 * The library is 32-bit x86 only, and this is its one assembly file (GNU
 * assembler syntax, built by the mingw-w64 compiler driver). A build with a
 * Microsoft compiler takes the same few instructions in a MASM file of its
 * own; nothing else depends on the form. The decision code that is also
 * built natively never calls it.
 */
        .text
        .globl  _vel_call_entry_point
        .def    _vel_call_entry_point; .scl 2; .type 32; .endef
        .p2align 4
_vel_call_entry_point:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $16, %esp               /* the gap */
        /* Here ESP is EBP - 28: where a WINAPI callee leaves it. */
        pushl   12(%ebp)                /* the argument */
        call    *8(%ebp)                /* the entry point; its result is in EAX */
        leal    -28(%ebp), %ecx
        movl    %esp, %edx
        subl    %ecx, %edx              /* how far the callee left ESP from there */
        movl    %ecx, %esp              /* restored, whatever the callee did */
        movl    16(%ebp), %ecx
        movl    %edx, (%ecx)
        addl    $16, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
