/* Runs a command with standard input from a file and prints its peak
   resident memory (VmHWM) and how it ended; a command still running after
   SECONDS is killed, and what it had reached by then is the figure.

     peak_memory SECONDS INPUT COMMAND... */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long vm_hwm_kib(pid_t pid) {
  char path[64], line[256];
  long kib = 0;
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  if (!status) return 0;
  while (fgets(line, sizeof line, status))
    if (strncmp(line, "VmHWM:", 6) == 0) kib = atol(line + 6);
  fclose(status);
  return kib;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: peak_memory SECONDS INPUT COMMAND...\n");
    return 2;
  }
  const double seconds = atof(argv[1]);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(argv[2], O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  const double start = now();
  long peak = 0;
  int status = 0, killed = 0;
  struct rusage usage;
  for (;;) {
    const long kib = vm_hwm_kib(child);
    if (kib > peak) peak = kib;
    if (wait4(child, &status, WNOHANG, &usage) == child) break;
    if (!killed && now() - start > seconds) {
      kill(child, SIGKILL);
      killed = 1;
    }
    const struct timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  /* The peak between two looks is in the rusage of the end. */
  if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
  printf("%ld KiB, ", peak);
  if (killed)
    printf("still running after %.1f s (killed)\n", seconds);
  else if (WIFSIGNALED(status))
    printf("ended by signal %d after %.1f s\n", WTERMSIG(status), now() - start);
  else
    printf("ended with %d after %.1f s\n", WEXITSTATUS(status), now() - start);
  return 0;
}
