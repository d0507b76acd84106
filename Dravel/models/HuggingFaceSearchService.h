#pragma once

// The model behind the model hub browser: the search text, the results paged
// 20 at a time, and the GGUF files of the one repository the user opened.
// Answers apply only while they still belong to what the user sees. Main
// thread only.

#include "Dravel/models/HuggingFaceAPIClient.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

struct HuggingFaceBrowseState {
    enum class Search { results, failed, idle, searching, noResults };
    enum class Page { exhausted, hasMore, loadingMore };
    enum class Detail { loading, loaded, failed, idle };

    Search search = Search::idle;
    std::vector<HFModelSearchResult> results;
    Page page = Page::exhausted;
    std::string searchMessage;
    // The query whose pages the list shows; further pages continue it.
    std::string resultsQuery;

    Detail detail = Detail::idle;
    std::string repoId;
    std::vector<HFRepoFile> ggufFiles;
    std::string detailMessage;

    // Appends a further page while one is loading.
    void appendPage(const std::vector<HFModelSearchResult>& page);
    // GGUF files in the file browser's order, while `repoId` is loading.
    void applyRepoFiles(const std::vector<HFRepoFile>& files, const std::string& forRepoId);
    friend bool operator==(const HuggingFaceBrowseState&, const HuggingFaceBrowseState&) = default;
};

class HuggingFaceSearchService {
public:
    static constexpr int pageSize = 20;
    using SearchModels = std::function<void(const std::string& query, int limit, int offset,
                                            platform::CancellationToken,
                                            HuggingFaceAPIClient::Completion<std::vector<HFModelSearchResult>>)>;
    using FetchRepoFiles = std::function<void(const std::string& repoId, platform::CancellationToken,
                                              HuggingFaceAPIClient::Completion<std::vector<HFRepoFile>>)>;

    HuggingFaceSearchService(SearchModels searchModels, FetchRepoFiles fetchRepoFiles, std::string hubOrigin);
    ~HuggingFaceSearchService();

    platform::Published<std::string> searchQuery;
    platform::Published<HuggingFaceBrowseState> browseState;

    void search();
    void loadMore();
    void loadRepoFiles(const std::string& repoId);
    void collapseDetail();
    void reset();

    bool showsLoadMore() const;
    std::optional<std::string> selectedRepoId() const;
    static std::optional<DownloadableRuntimeModel> downloadableModel(const HFRepoFile& file, const std::string& repoId,
                                                                     const std::string& hubOrigin);
    std::optional<DownloadableRuntimeModel> downloadableModel(const HFRepoFile& file, const std::string& repoId) const {
        return downloadableModel(file, repoId, hubOrigin_);
    }
    // Spaces and tabs trimmed from both ends.
    static std::string trimmedQuery(const std::string& text);

private:
    void mutate(const std::function<void(HuggingFaceBrowseState&)>& change);

    SearchModels searchModels_;
    FetchRepoFiles fetchRepoFiles_;
    std::string hubOrigin_;
    platform::CancellationToken searchToken_, loadMoreToken_, detailToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel
