#include "tests/support/fields-protocol/FieldsProtocol.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static GString *pending;
static void (*handler)(char *line);

void fields_reply(const char *line) {
    printf("%s\n", line);
    fflush(stdout);
}

char *fields_unescape(const char *s) {
    GString *out = g_string_new(NULL);
    for (; *s; ++s) {
        if (*s == '\\' && (s[1] == 'n' || s[1] == '\\')) {
            g_string_append_c(out, s[1] == 'n' ? '\n' : '\\');
            ++s;
        } else {
            g_string_append_c(out, *s);
        }
    }
    return g_string_free(out, FALSE);
}

char *fields_escape(const char *s) {
    GString *out = g_string_new(NULL);
    for (; *s; ++s) {
        if (*s == '\n') g_string_append(out, "\\n");
        else if (*s == '\\') g_string_append(out, "\\\\");
        else g_string_append_c(out, *s);
    }
    return g_string_free(out, FALSE);
}

static gboolean on_command(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    char chunk[4096];
    ssize_t n = read(g_io_channel_unix_get_fd(channel), chunk, sizeof chunk);
    if (n <= 0) return TRUE;
    g_string_append_len(pending, chunk, n);
    char *newline;
    while ((newline = memchr(pending->str, '\n', pending->len)) != NULL) {
        char *line = g_strndup(pending->str, (gsize)(newline - pending->str));
        g_string_erase(pending, 0, (gssize)(newline - pending->str) + 1);
        handler(line);
        g_free(line);
    }
    return TRUE;
}

gboolean fields_listen(const char *path, void (*handle)(char *line)) {
    /* Read and write, so that the FIFO never reports an end while the test
       has not opened it yet. */
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror("open");
        return FALSE;
    }
    pending = g_string_new(NULL);
    handler = handle;
    g_io_add_watch(g_io_channel_unix_new(fd), G_IO_IN, on_command, NULL);
    return TRUE;
}
