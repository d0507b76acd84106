#include "Dravel/history/CotypistExportReader.h"

#include "Platform/foundation/Json.h"

#include <array>
#include <exception>
#include <utility>

namespace dravel {

namespace {

using Json = platform::Json;

// The SAX events of nlohmann-json, checked against the shape of an export
// as they come. Depth 0 is outside the top array, 1 inside it, 2 inside a
// row; deeper levels are values of unknown keys, skipped.
class RowEvents final : public nlohmann::json_sax<Json> {
public:
    explicit RowEvents(const std::function<bool(CotypistExportReader::Row&&)>& onRow) : onRow_(onRow) {}

    bool completed() const { return sawArray_ && depth_ == 0; }

    bool null() override { return value(std::nullopt); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& text) override { return value(std::move(text)); }

    bool start_object(std::size_t) override {
        if (depth_ == 1) {
            row_ = {};
            field_ = nullptr;
            ++depth_;
            return true;
        }
        return nested();
    }
    bool key(string_t& name) override {
        if (depth_ == 2) field_ = fieldNamed(name);
        return true;
    }
    bool end_object() override {
        --depth_;
        if (depth_ != 1) return true;
        return onRow_(std::move(row_));
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            if (sawArray_) return false;
            sawArray_ = true;
            ++depth_;
            return true;
        }
        return nested();
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::optional<std::string>* fieldNamed(std::string_view name) {
        const std::array<std::pair<std::string_view, std::optional<std::string>*>, 6> fields{{
            {"createdAt", &row_.createdAt},
            {"updatedAt", &row_.updatedAt},
            {"appBundleIdentifier", &row_.appBundleIdentifier},
            {"textUpToCursor", &row_.textUpToCursor},
            {"textAfterCursor", &row_.textAfterCursor},
            {"domain", &row_.domain},
        }};
        for (const auto& [fieldName, field] : fields)
            if (fieldName == name) return field;
        return nullptr;
    }

    // A string or null: a known key takes it (the last of a repeated key
    // wins); anywhere else only a value of an unknown key or deeper may be one.
    bool value(std::optional<std::string> text) {
        if (depth_ != 2) return depth_ > 2;
        if (field_) *field_ = std::move(text);
        return true;
    }
    // A number or boolean: only a value of an unknown key, or deeper.
    bool scalar() {
        if (depth_ == 2) return field_ == nullptr;
        return depth_ > 2;
    }
    // An array or object inside a row: only as the value of an unknown key.
    bool nested() {
        if (depth_ < 2 || (depth_ == 2 && field_)) return false;
        ++depth_;
        return true;
    }

    const std::function<bool(CotypistExportReader::Row&&)>& onRow_;
    CotypistExportReader::Row row_;
    std::optional<std::string>* field_ = nullptr;
    std::size_t depth_ = 0;
    bool sawArray_ = false;
};

}  // namespace

bool CotypistExportReader::read(std::string_view bytes, const std::function<bool(Row&&)>& onRow) {
    RowEvents events(onRow);
    try {
        return Json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &events) && events.completed();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace dravel
