#include "tests/support/fields-protocol/FieldsProtocol.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static GString *pending;
static const FieldsApplication *app;

static void handle(char *line);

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
        handle(line);
        g_free(line);
    }
    return TRUE;
}

static void handle(char *line) {
    char **words = g_strsplit(line, " ", 3);
    const char *command = words[0] ? words[0] : "";
    GtkWidget *w = words[0] && words[1] ? app->widget_named(words[1]) : NULL;
    char out[256];
    if (strcmp(command, "quit") == 0) {
        fields_reply("bye");
        exit(0);
    } else if (strcmp(command, "hang") == 0 && words[1]) {
        fields_reply("hanging");
        g_usleep((gulong)atol(words[1]) * 1000);
    } else if (strcmp(command, "note") == 0) {
        char *text = fields_unescape(line + strlen("note") + (line[strlen("note")] ? 1 : 0));
        app->show_note(text);
        g_free(text);
        fields_reply("ok");
    } else if (!w) {
        fields_reply("error unknown widget");
    } else if (strcmp(command, "focus") == 0) {
        app->focus(w);
        fields_reply("ok");
    } else if (strcmp(command, "set") == 0 || strcmp(command, "type") == 0) {
        char *text = fields_unescape(words[2] ? words[2] : "");
        if (command[0] == 's') app->set_text(w, text);
        else app->type_text(w, text);
        g_free(text);
        fields_reply("ok");
    } else if (strcmp(command, "select") == 0 && words[2]) {
        int start = 0, end = 0;
        if (sscanf(words[2], "%d %d", &start, &end) == 2) app->select_range(w, start, end);
        fields_reply("ok");
    } else if (strcmp(command, "text") == 0) {
        char *text = app->text_of(w);
        char *escaped = fields_escape(text);
        GString *s = g_string_new("text ");
        g_string_append(s, escaped);
        fields_reply(s->str);
        g_string_free(s, TRUE);
        g_free(escaped);
        g_free(text);
    } else if (strcmp(command, "selection") == 0) {
        int start = 0, end = 0;
        app->selection_of(w, &start, &end);
        snprintf(out, sizeof out, "selection %d %d", start, end);
        fields_reply(out);
    } else if (strcmp(command, "caret") == 0) {
        int r[4] = {0, 0, 0, 0};
        app->caret_of(w, r);
        snprintf(out, sizeof out, "caret %d %d %d %d", r[0], r[1], r[2], r[3]);
        fields_reply(out);
    } else if (!app->other(command, w, words[2])) {
        fields_reply("error unknown command");
    }
    g_strfreev(words);
}

gboolean fields_listen(const char *path, const FieldsApplication *application) {
    /* Read and write, so that the FIFO never reports an end while the test
       has not opened it yet. */
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror("open");
        return FALSE;
    }
    pending = g_string_new(NULL);
    app = application;
    g_io_add_watch(g_io_channel_unix_new(fd), G_IO_IN, on_command, NULL);
    return TRUE;
}
