/*
 * The command protocol of the GTK test applications (tests/support/gtk-app,
 * gtk4-app): commands arrive one per line on a FIFO, each answer is one line
 * on standard output; in texts "\n" stands for a line feed and "\\" for a
 * backslash.
 */
#pragma once

#include <glib.h>

/* One line of answer, sent at once. */
void fields_reply(const char *line);
/* A text of a command, and a text for an answer (g_free both). */
char *fields_unescape(const char *text);
char *fields_escape(const char *text);
/* Opens the FIFO at `path` and calls `handle` with each line that arrives,
   on the default main context; FALSE when the FIFO cannot be opened. */
gboolean fields_listen(const char *path, void (*handle)(char *line));
