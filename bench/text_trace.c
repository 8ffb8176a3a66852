/* Runs a command one instruction at a time (ptrace) and writes the address
   of every instruction it executed between LOW and HIGH, each once, in hex,
   one a line, to OUTPUT; it exits as the command did. The session's own
   code path, for tools/gen_session_text.py; it runs some thousand times
   slower than the command alone.

     text_trace OUTPUT LOW HIGH COMMAND... */
#include <inttypes.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: text_trace OUTPUT LOW HIGH COMMAND...\n");
    return 2;
  }
  const uint64_t low = strtoull(argv[2], NULL, 16);
  const uint64_t span = strtoull(argv[3], NULL, 16) - low;
  unsigned char* seen = calloc(span / 8 + 1, 1);
  if (!seen) return 2;
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execv(argv[4], argv + 4);
    _exit(127);
  }
  int status;
  waitpid(child, &status, 0); /* stopped at its exec */
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)PTRACE_O_EXITKILL);
  int signal_to_pass = 0;
  for (;;) {
    ptrace(PTRACE_SINGLESTEP, child, NULL, (void*)(intptr_t)signal_to_pass);
    if (waitpid(child, &status, 0) < 0) return 2;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    /* A stop for any other signal than the step's own is the command's, and
       goes on to it with the next step. */
    signal_to_pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    struct user_regs_struct regs;
    ptrace(PTRACE_GETREGS, child, NULL, &regs);
    const uint64_t at = regs.rip - low;
    if (at < span) seen[at / 8] |= (unsigned char)(1u << (at % 8));
  }
  FILE* out = fopen(argv[1], "w");
  if (!out) return 2;
  for (uint64_t i = 0; i < span; ++i)
    if (seen[i / 8] & (1u << (i % 8))) fprintf(out, "%" PRIx64 "\n", low + i);
  if (fclose(out) != 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
