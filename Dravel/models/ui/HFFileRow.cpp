#include "Dravel/models/ui/HFFileRow.h"

#include "Dravel/models/ui/ModelDownloadActionButton.h"
#include "Dravel/models/ui/ModelDownloadProgressBar.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

std::string HFFileRow::statusLine(const HFRepoFile& file, const ModelDownloadState& state) {
    using Kind = ModelDownloadState::Kind;
    std::string line = file.formattedSize();
    if (state.kind == Kind::downloading || state.kind == Kind::paused || state.kind == Kind::failed)
        line += " \u2022 " + state.statusText();
    return line;
}

Node HFFileRow::body() const {
    return View("HFFileRow", [row = *this](ViewContext&) {
        using Kind = ModelDownloadState::Kind;
        const bool underWay = row.state.kind == Kind::downloading || row.state.kind == Kind::paused;
        Node status = Text(statusLine(row.file, row.state))
                          .font(Font::system(11))
                          .foregroundStyle(row.state.kind == Kind::failed ? Paint(Color::red_()) : Paint::secondary())
                          .accessibilityIdentifier("modelBrowser.fileStatus");
        Node top = HStack(HStackProps{VerticalAlignment::center, 10},
                          // The texts and the control take their room before the space does.
                          VStack(VStackProps{HorizontalAlignment::leading, 1},
                                 Text(row.file.path).font(Font::system(12, FontWeight::medium)).lineLimit(1),
                                 std::move(status))
                              .layoutPriority(1),
                          Spacer(0),
                          ModelDownloadActionButton{row.state, row.isInstalled, row.onDownload, row.onPause,
                                                    row.onCancel}
                              .body()
                              .layoutPriority(1));
        std::vector<Node> items;
        items.push_back(std::move(top));
        if (underWay) items.push_back(ModelDownloadProgressBar{row.state}.body());
        return VStack(VStackProps{HorizontalAlignment::leading, 6}, std::move(items))
            .padding(Edges::vertical(), 4)
            .padding(Edges::horizontal(), 8)
            .background(RoundedRectangle(6).fill(Paint::quaternary().withOpacity(0.3)))
            .accessibilityIdentifier("modelBrowser.file." + row.file.path);
    });
}

}  // namespace dravel
