// A Qt 5 window with a line edit ("entry"), a password line edit
// ("password"), a word-wrapping plain-text edit ("view") and a monospace
// plain-text edit with a margin for line numbers ("mono"), for the tests that read other applications
// through AT-SPI2 (Qt publishes its tree there when
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set); and, once "open document" comes,
// a second window that shows a long text as editors show a file: a
// word-wrapping plain-text edit ("document"), 640 x 440 pixels, to the right
// of and below the first.
//
//   dravel_test_qt_app FIFO [X Y]
//
// Speaks what the GTK 3 application speaks (tests/support/gtk-app), one
// command a line on FIFO, one answer a line on standard output; in texts
// "\n" stands for a line feed and "\\" for a backslash:
//
//   focus W            -> ok                      (W: entry, password, view, mono, document)
//   set W TEXT         -> ok                      replaces the text, caret at the end
//   type W TEXT        -> ok                      inserts at the caret as typing does
//   select W S E       -> ok                      selects characters S..E (caret at E)
//   text W             -> text TEXT
//   selection W        -> selection S E           (character offsets)
//   caret W            -> caret X Y WIDTH HEIGHT  (the caret, root window pixels)
//   font W             -> font SIZE WEIGHT FAMILY (points, Pango weight)
//   lines W            -> lines S0 S1 ...         (first character of each display line)
//   title W            -> title TEXT              (the title of W's window)
//   hang MS            -> hanging                 then stops answering for MS ms
//   note TEXT          -> ok                      shows TEXT in large print above the view
//   open document      -> ok                      shows the document's window (answered once shown)
//   quit               -> bye
//
// Selecting in a plain-text edit scrolls its caret into view, as keys do.
//
// "ready PID" is printed once the window is shown and holds the focus.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A plain-text edit that tells where it draws its caret: the text layout's
// own place for the caret's position, at the content offset plus the heights
// of the blocks above it in view, as it paints them.
class PlainEdit final : public QPlainTextEdit {
public:
    QRect caretInViewport() const {
        const QTextCursor c = textCursor();
        const QTextBlock block = c.block();
        const QTextLayout* layout = block.layout();
        const int at = c.positionInBlock();
        const QTextLine line = layout->lineForTextPosition(at);
        QPointF offset = contentOffset();
        for (QTextBlock b = firstVisibleBlock(); b.isValid() && b != block; b = b.next())
            offset.ry() += blockBoundingRect(b).height();
        const QPointF top = offset + layout->position() + QPointF(line.cursorToX(at), line.y());
        return QRect(qRound(top.x()), qRound(top.y()), 0, qRound(line.height()));
    }
    // A margin for line numbers left of the text, as code editors keep: a
    // widget of the edit's own among its view and scroll bar containers.
    void keepLineNumberMargin(int width) {
        setViewportMargins(width, 0, 0, 0);
        auto* numbers = new QWidget(this);
        numbers->setGeometry(frameWidth(), frameWidth(), width, height() - 2 * frameWidth());
        numbers->show();
    }
};

QMainWindow* window;
QLineEdit* entry;
QLineEdit* password;
PlainEdit* view;
PlainEdit* mono;
QLabel* note;
QMainWindow* documentWindow;
PlainEdit* document;
QPoint origin(40, 30);
// The test application's own connection, for what Qt does not offer: the
// keyboard focus without a window manager.
Display* display;

void reply(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

QString unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return QString::fromStdString(out);
}

std::string escape(const QString& text) {
    std::string out;
    for (char c : text.toStdString()) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

QWidget* widgetNamed(const std::string& name) {
    if (name == "entry") return entry;
    if (name == "password") return password;
    if (name == "view") return view;
    if (name == "mono") return mono;
    if (name == "document") return document;
    return nullptr;
}

QString textOf(QWidget* w) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
    return static_cast<QLineEdit*>(w)->text();
}

void setText(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
    } else {
        static_cast<QLineEdit*>(w)->setText(text);
    }
}

void typeText(QWidget* w, const QString& text) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) edit->insertPlainText(text);
    else static_cast<QLineEdit*>(w)->insert(text);
}

void selectRange(QWidget* w, int start, int end) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        edit->ensureCursorVisible();
    } else {
        static_cast<QLineEdit*>(w)->setSelection(start, end - start);
    }
}

void selectionOf(QWidget* w, int& start, int& end) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = edit->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
        return;
    }
    auto* line = static_cast<QLineEdit*>(w);
    start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    end = line->hasSelectedText() ? start + line->selectedText().size() : start;
}

// The caret's rectangle in root window pixels.
QRect caretOf(QWidget* w) {
    if (auto* edit = dynamic_cast<PlainEdit*>(w)) {
        const QRect r = edit->caretInViewport();
        return QRect(edit->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // A line edit's caret rectangle reaches 5 pixels left of the caret (room
    // for its direction marker).
    const QRect r = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint global = w->mapToGlobal(QPoint(r.x() + 5, r.y()));
    return QRect(global.x(), global.y(), 0, r.height() - 1);
}

// Qt's weights (0..99) as Pango's (100..1000).
int pangoWeight(int qtWeight) {
    struct Step {
        int qt, pango;
    };
    static constexpr Step steps[] = {{0, 100}, {12, 200}, {25, 300}, {50, 400}, {57, 500},
                                     {63, 600}, {75, 700}, {81, 800}, {87, 900}};
    int out = 400;
    for (const Step& s : steps)
        if (qtWeight >= s.qt) out = s.pango;
    return out;
}

// Shows the document's window, answered once the server shows it and it
// holds the keyboard focus.
void showDocument() {
    if (documentWindow->isVisible()) {
        reply("ok");
        return;
    }
    documentWindow->move(origin + QPoint(440, 240));
    documentWindow->show();
    auto* viewable = new QTimer(documentWindow);
    QObject::connect(viewable, &QTimer::timeout, [viewable] {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, documentWindow->winId(), &a) || a.map_state != IsViewable) return;
        viewable->deleteLater();
        XRaiseWindow(display, documentWindow->winId());
        XSetInputFocus(display, documentWindow->winId(), RevertToParent, CurrentTime);
        XSync(display, False);
        documentWindow->activateWindow();
        reply("ok");
    });
    viewable->start(10);
}

void handle(const std::string& line) {
    const auto firstSpace = line.find(' ');
    const std::string command = line.substr(0, firstSpace);
    const std::string rest = firstSpace == std::string::npos ? "" : line.substr(firstSpace + 1);
    const auto secondSpace = rest.find(' ');
    const std::string name = rest.substr(0, secondSpace);
    const std::string argument = secondSpace == std::string::npos ? "" : rest.substr(secondSpace + 1);
    QWidget* w = widgetNamed(name);
    char out[256];
    if (command == "quit") {
        reply("bye");
        std::exit(0);
    } else if (command == "hang" && !rest.empty()) {
        reply("hanging");
        QThread::msleep(static_cast<unsigned long>(std::atol(rest.c_str())));
    } else if (command == "note") {
        note->setText(unescape(rest));
        note->show();
        reply("ok");
    } else if (!w) {
        reply("error unknown widget");
    } else if (command == "focus") {
        // The window takes the keyboard focus first: there is no window
        // manager to give it.
        QWidget* top = w->window();
        XRaiseWindow(display, top->winId());
        XSetInputFocus(display, top->winId(), RevertToParent, CurrentTime);
        XSync(display, False);
        top->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        reply("ok");
    } else if (command == "open" && w == document) {
        showDocument();
    } else if (command == "set" || command == "type") {
        const QString text = unescape(argument);
        if (command == "set") setText(w, text);
        else typeText(w, text);
        reply("ok");
    } else if (command == "select") {
        int start = 0, end = 0;
        if (std::sscanf(argument.c_str(), "%d %d", &start, &end) == 2) selectRange(w, start, end);
        reply("ok");
    } else if (command == "text") {
        reply("text " + escape(textOf(w)));
    } else if (command == "selection") {
        int start = 0, end = 0;
        selectionOf(w, start, end);
        std::snprintf(out, sizeof out, "selection %d %d", start, end);
        reply(out);
    } else if (command == "caret") {
        const QRect r = caretOf(w);
        std::snprintf(out, sizeof out, "caret %d %d %d %d", r.x(), r.y(), r.width(), r.height());
        reply(out);
    } else if (command == "font") {
        const QFontInfo info(w->font());
        std::snprintf(out, sizeof out, "font %g %d %s", info.pointSizeF(), pangoWeight(info.weight()),
                      info.family().toStdString().c_str());
        reply(out);
    } else if (command == "title") {
        reply("title " + w->window()->windowTitle().toStdString());
    } else if (command == "lines" && qobject_cast<QPlainTextEdit*>(w)) {
        std::string s = "lines";
        for (QTextBlock b = static_cast<QPlainTextEdit*>(w)->document()->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = b.layout();
            for (int i = 0; i < std::max(1, layout->lineCount()); ++i) {
                const int start = layout->lineCount() ? layout->lineAt(i).textStart() : 0;
                s += " " + std::to_string(b.position() + start);
            }
        }
        reply(s);
    } else {
        reply("error unknown command");
    }
}

PlainEdit* plainEdit(const char* family, double points, bool bold) {
    auto* edit = new PlainEdit;
    QFont font(QString::fromUtf8(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    edit->setFont(font);
    return edit;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s FIFO [X Y]\n", argv[0]);
        return 2;
    }
    display = XOpenDisplay(nullptr);
    // Read and write, so that the FIFO never reports an end while the test
    // has not opened it yet.
    const int fd = ::open(arguments[1].toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !display) {
        std::perror("open");
        return 1;
    }

    // A main window, as editors have: its accessible role is a frame.
    window = new QMainWindow;
    window->setWindowTitle("Text fields");
    auto* central = new QWidget;
    window->setCentralWidget(central);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    entry = new QLineEdit;
    entry->setPlaceholderText("Say something");
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    note = new QLabel;
    QFont noteFont("DejaVu Sans");
    noteFont.setPointSize(18);
    note->setFont(noteFont);
    note->hide();
    view = plainEdit("DejaVu Serif", 15, true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mono = plainEdit("Monospace", 12, false);
    mono->setFixedHeight(80);
    mono->keepLineNumberMargin(24);
    box->addWidget(entry);
    box->addWidget(password);
    box->addWidget(note);
    box->addWidget(view, 1);
    box->addWidget(mono);
    window->resize(420, 360);
    if (arguments.size() > 3) origin = QPoint(arguments[2].toInt(), arguments[3].toInt());
    window->move(origin);

    documentWindow = new QMainWindow;
    documentWindow->setWindowTitle("Document");
    document = plainEdit("DejaVu Serif", 13, false);
    document->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    documentWindow->setCentralWidget(document);
    documentWindow->resize(640, 440);

    std::string pending;
    QSocketNotifier commands(fd, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&pending, fd] {
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            handle(line);
        }
    });

    window->show();
    // Ready once the server shows the window: it then takes the focus.
    QTimer viewable;
    QObject::connect(&viewable, &QTimer::timeout, [&viewable] {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window->winId(), &a) || a.map_state != IsViewable) return;
        viewable.stop();
        XRaiseWindow(display, window->winId());
        XSetInputFocus(display, window->winId(), RevertToParent, CurrentTime);
        XSync(display, False);
        window->activateWindow();
        reply("ready " + std::to_string(::getpid()));
    });
    viewable.start(10);
    return application.exec();
}
