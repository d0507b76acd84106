#include "Dravel/models/HuggingFaceSearchService.h"

#include "Dravel/models/ModelHubAddress.h"
#include "Dravel/models/catalog/ModelFileName.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cctype>

namespace dravel {
namespace {

// The file browser's order: letters without regard to case, runs of digits
// by their value.
bool standardLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = std::isdigit(static_cast<unsigned char>(a[i])), db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            std::size_t si = i, sj = j;
            while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i;
            while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]))) ++j;
            std::string_view na(a.data() + si, i - si), nb(b.data() + sj, j - sj);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            continue;
        }
        char ca = platform::text::asciiLowercased(a[i]), cb = platform::text::asciiLowercased(b[j]);
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

bool isCancellation(const HuggingFaceAPIError& error) { return error.cancelled; }

}  // namespace

void HuggingFaceBrowseState::appendPage(const std::vector<HFModelSearchResult>& more) {
    if (search != Search::results || page != Page::loadingMore) return;
    results.insert(results.end(), more.begin(), more.end());
    page = more.size() >= static_cast<std::size_t>(HuggingFaceSearchService::pageSize) ? Page::hasMore
                                                                                        : Page::exhausted;
}

void HuggingFaceBrowseState::applyRepoFiles(const std::vector<HFRepoFile>& files, const std::string& forRepoId) {
    if (detail != Detail::loading || repoId != forRepoId) return;
    std::vector<HFRepoFile> gguf;
    for (const auto& file : files) {
        // A name with characters that hide or reorder what it shows (a
        // bidirectional control makes it read backwards) is never listed.
        if (platform::text::asciiLowercased(file.path).ends_with(".gguf") && ModelHubAddress::isValidFilePath(file.path))
            gguf.push_back(file);
    }
    std::ranges::stable_sort(gguf, [](const HFRepoFile& a, const HFRepoFile& b) { return standardLess(a.path, b.path); });
    if (gguf.empty()) {
        detail = Detail::failed;
        detailMessage = "No GGUF files found in this repository.";
        ggufFiles.clear();
        return;
    }
    detail = Detail::loaded;
    ggufFiles = std::move(gguf);
}

HuggingFaceSearchService::HuggingFaceSearchService(SearchModels searchModels, FetchRepoFiles fetchRepoFiles,
                                                   std::string hubOrigin)
    : searchModels_(std::move(searchModels)), fetchRepoFiles_(std::move(fetchRepoFiles)),
      hubOrigin_(std::move(hubOrigin)) {}

HuggingFaceSearchService::~HuggingFaceSearchService() {
    *alive_ = false;
    searchToken_.cancel();
    loadMoreToken_.cancel();
    detailToken_.cancel();
}

std::string HuggingFaceSearchService::trimmedQuery(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

void HuggingFaceSearchService::mutate(const std::function<void(HuggingFaceBrowseState&)>& change) {
    auto state = browseState.get();
    change(state);
    if (!(state == browseState.get())) browseState.set(std::move(state));
}

void HuggingFaceSearchService::search() {
    std::string query = trimmedQuery(searchQuery.get());
    if (query.empty()) return;
    searchToken_.cancel();
    loadMoreToken_.cancel();
    detailToken_.cancel();
    searchToken_ = platform::CancellationToken();
    auto token = searchToken_;
    mutate([&](HuggingFaceBrowseState& state) {
        state.search = HuggingFaceBrowseState::Search::searching;
        state.results.clear();
        state.resultsQuery = query;
        state.detail = HuggingFaceBrowseState::Detail::idle;
        state.ggufFiles.clear();
        state.repoId.clear();
    });
    std::weak_ptr<bool> alive = alive_;
    searchModels_(query, pageSize, 0, token,
                  [this, alive, token](std::expected<std::vector<HFModelSearchResult>, HuggingFaceAPIError> answer) {
                      if (alive.expired() || token.isCancelled()) return;
                      if (!answer && isCancellation(answer.error())) return;
                      mutate([&](HuggingFaceBrowseState& state) {
                          if (state.search != HuggingFaceBrowseState::Search::searching) return;
                          if (!answer) {
                              state.search = HuggingFaceBrowseState::Search::failed;
                              state.searchMessage = answer.error().description();
                          } else if (answer->empty()) {
                              state.search = HuggingFaceBrowseState::Search::noResults;
                          } else {
                              state.search = HuggingFaceBrowseState::Search::results;
                              state.results = *answer;
                              state.page = answer->size() >= static_cast<std::size_t>(pageSize)
                                               ? HuggingFaceBrowseState::Page::hasMore
                                               : HuggingFaceBrowseState::Page::exhausted;
                          }
                      });
                  });
}

void HuggingFaceSearchService::loadMore() {
    const auto& current = browseState.get();
    if (current.search != HuggingFaceBrowseState::Search::results ||
        current.page != HuggingFaceBrowseState::Page::hasMore)
        return;
    // Further pages continue the query that produced the list, whatever the
    // field holds now.
    std::string query = current.resultsQuery;
    int offset = static_cast<int>(current.results.size());
    mutate([](HuggingFaceBrowseState& state) { state.page = HuggingFaceBrowseState::Page::loadingMore; });
    loadMoreToken_ = platform::CancellationToken();
    auto token = loadMoreToken_;
    std::weak_ptr<bool> alive = alive_;
    searchModels_(query, pageSize, offset, token,
                  [this, alive, token](std::expected<std::vector<HFModelSearchResult>, HuggingFaceAPIError> answer) {
                      if (alive.expired() || token.isCancelled()) return;
                      if (!answer && isCancellation(answer.error())) return;
                      mutate([&](HuggingFaceBrowseState& state) {
                          if (answer) return state.appendPage(*answer);
                          if (state.search != HuggingFaceBrowseState::Search::results ||
                              state.page != HuggingFaceBrowseState::Page::loadingMore)
                              return;
                          state.search = HuggingFaceBrowseState::Search::failed;
                          state.searchMessage = answer.error().description();
                          state.results.clear();
                      });
                  });
}

void HuggingFaceSearchService::loadRepoFiles(const std::string& repoId) {
    detailToken_.cancel();
    detailToken_ = platform::CancellationToken();
    auto token = detailToken_;
    mutate([&](HuggingFaceBrowseState& state) {
        state.detail = HuggingFaceBrowseState::Detail::loading;
        state.repoId = repoId;
        state.ggufFiles.clear();
    });
    std::weak_ptr<bool> alive = alive_;
    fetchRepoFiles_(repoId, token,
                    [this, alive, token, repoId](std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError> answer) {
                        if (alive.expired() || token.isCancelled()) return;
                        if (!answer && isCancellation(answer.error())) return;
                        mutate([&](HuggingFaceBrowseState& state) {
                            if (answer) return state.applyRepoFiles(*answer, repoId);
                            if (state.detail != HuggingFaceBrowseState::Detail::loading || state.repoId != repoId)
                                return;
                            state.detail = HuggingFaceBrowseState::Detail::failed;
                            state.detailMessage = answer.error().description();
                        });
                    });
}

void HuggingFaceSearchService::collapseDetail() {
    detailToken_.cancel();
    mutate([](HuggingFaceBrowseState& state) {
        state.detail = HuggingFaceBrowseState::Detail::idle;
        state.repoId.clear();
        state.ggufFiles.clear();
    });
}

void HuggingFaceSearchService::reset() {
    searchToken_.cancel();
    loadMoreToken_.cancel();
    detailToken_.cancel();
    searchQuery.set(std::string());
    mutate([](HuggingFaceBrowseState& state) { state = HuggingFaceBrowseState{}; });
}

bool HuggingFaceSearchService::showsLoadMore() const {
    const auto& state = browseState.get();
    return state.search == HuggingFaceBrowseState::Search::results &&
           (state.page == HuggingFaceBrowseState::Page::hasMore ||
            state.page == HuggingFaceBrowseState::Page::loadingMore);
}

std::optional<std::string> HuggingFaceSearchService::selectedRepoId() const {
    const auto& state = browseState.get();
    if (state.detail == HuggingFaceBrowseState::Detail::idle) return std::nullopt;
    return state.repoId;
}

std::optional<DownloadableRuntimeModel> HuggingFaceSearchService::downloadableModel(const HFRepoFile& file,
                                                                                   const std::string& repoId,
                                                                                   const std::string& hubOrigin) {
    auto url = file.downloadURL(repoId, hubOrigin);
    if (!url) return std::nullopt;
    std::string name = file.path.substr(file.path.rfind('/') == std::string::npos ? 0 : file.path.rfind('/') + 1);
    if (!ModelFileName::isValid(name)) return std::nullopt;
    DownloadableRuntimeModel model;
    model.filename = name;
    model.displayName = name;
    model.downloadURL = *url;
    model.approximateSizeInGigabytes = static_cast<double>(file.size) / 1073741824.0;
    model.expectedSizeBytes = file.size;
    model.sha256 = file.lfsSha256;
    return model;
}

}  // namespace dravel
