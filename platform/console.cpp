#include "platform/platform.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

int StdinReadByte(char* out) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, out, 1);
        if (n == 1) return 1;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

bool StdinReady() {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int n = poll(&fd, 1, 0);
    if (n < 0) return errno != EINTR;  // a failed peek counts as input, as on a broken pipe
    return n > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}
