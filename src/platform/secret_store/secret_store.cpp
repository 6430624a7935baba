/*
 * Reads, writes and deletes a text secret in the desktop's credential store with blocking
 * libsecret calls. The three public functions begin alike: they start a CallDeadline, connect to
 * the service and search for the items by attributes. All steps of one call share the same
 * cancellable, so the limit covers the whole call and not each message. What libsecret hands out
 * goes straight into an owner, while the attribute tables borrow strings from the caller's
 * ItemAddress. Failures of the service and failures found here both become an Error through
 * failure().
 */
#include "platform/secret_store/secret_store.h"

#include "platform/runtime/cancel_after.h"

#include <libsecret/secret.h>

#include <chrono>
#include <memory>

namespace tovik::secret_store {

namespace {

// Owners for the GLib objects of one call, so that every early return frees them.
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;
struct SchemaDeleter {
    void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaDeleter>;
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// Owns a search result: the list cells and one reference to each item. A null GList is simply the
// empty list, so null needs no special care. Copying is off because two owners would drop the same
// references twice.
class ItemList {
  public:
    explicit ItemList(GList* items) : items_(items) {}
    ~ItemList() { g_list_free_full(items_, g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    GList* get() const { return items_; }
    bool empty() const { return items_ == nullptr; }

  private:
    GList* items_;
};

// Takes over `error` and frees it, so a caller must not touch it afterwards; null is for failures
// that come without a GError. With an error whose message is "no reply", "search failed" becomes
// "credential store: search failed: no reply". A cancellation is worded as a timeout, because the
// deadline is what cancels these calls.
Error failure(std::string_view what, GError* error) {
    std::string text = "credential store: ";
    text += what;
    if (error != nullptr) {
        text += ": ";
        text += g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                    ? "the Secret Service did not answer in time"
                    : error->message;
        g_error_free(error);
    }
    return Error::message(std::move(text));
}

// Cancels whatever of one call is still waiting for the service once its deadline has passed.
class CallDeadline {
  public:
    // Members are built in the order they are declared, so the cancellable exists by the time the
    // timer is given its pointer.
    explicit CallDeadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), timer_(cancellable_.get(), limit) {}
    GCancellable* get() const { return cancellable_.get(); }

  private:
    GObjectPtr<GCancellable> cancellable_; // outlives the timer
    runtime::CancelAfter timer_;
};

// The schema only types the attributes for libsecret; the flag keeps its name out of searches.
SchemaPtr make_schema(const ItemAddress& address) {
    // The table has no destroy functions: its keys point into `address`, and its values are enum
    // numbers packed into pointers. Dropping it right after the schema is built therefore frees no
    // strings.
    GHashTable* types = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : address.attributes)
        g_hash_table_insert(types, const_cast<char*>(name.c_str()),
                            GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
    SecretSchema* schema =
        secret_schema_newv(address.schema_name.c_str(), SECRET_SCHEMA_DONT_MATCH_NAME, types);
    g_hash_table_unref(types);
    return SchemaPtr(schema);
}

// Borrows the strings of `address`, which outlives the table.
HashTablePtr make_attributes(const ItemAddress& address) {
    // Keys and values are both borrowed, so freeing the table leaves the strings alone. If a name
    // occurs twice in the attributes, the later value replaces the earlier one.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [name, value] : address.attributes)
        g_hash_table_insert(table, const_cast<char*>(name.c_str()),
                            const_cast<char*>(value.c_str()));
    return HashTablePtr(table);
}

// Opens the session along with the proxy, since secrets can be transferred only within one. The
// reference returned is the caller's to release, which GObjectPtr does.
Result<GObjectPtr<SecretService>> connect(GCancellable* deadline) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline, &error);
    if (service == nullptr)
        return failure("the Secret Service is not available", error);
    return GObjectPtr<SecretService>(service);
}

// Every matching item, locked ones included: asking to unlock could raise a prompt.
Result<std::unique_ptr<ItemList>> search(SecretService* service, const ItemAddress& address,
                                         bool load_secrets, GCancellable* deadline) {
    auto schema = make_schema(address);
    auto attributes = make_attributes(address);
    // SECRET_SEARCH_ALL matters to the callers: without it the service's matches would be cut to
    // one, and duplicates would escape both the clean-up in write_text and the loop in
    // delete_items. Secrets are loaded only on request, as writing and deleting have no use for
    // the old ones.
    auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(service, schema.get(), attributes.get(), flags,
                                              deadline, &error);
    // The error decides, not the list: a null list without an error means that nothing matched.
    if (error != nullptr)
        return failure("search failed", error);
    return std::make_unique<ItemList>(items);
}

// One locked match is enough to make read_text and write_text refuse, even when the first item is
// unlocked.
bool any_locked(const ItemList& items) {
    for (GList* at = items.get(); at != nullptr; at = at->next)
        if (secret_item_get_locked(SECRET_ITEM(at->data)))
            return true;
    return false;
}

Result<std::string> secret_text(SecretItem* item) {
    // The value is null when the search brought no secret for this item.
    ValuePtr value(secret_item_get_secret(item));
    if (!value)
        return failure("the secret could not be loaded", nullptr);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copied by length, because the bytes belong to `value`, which is released on return, and a
    // zero byte inside must reach the check below instead of cutting the text short.
    std::string text(bytes, length);
    if (text.find('\0') != std::string::npos || !g_utf8_validate(text.data(), text.size(), nullptr))
        return failure("the secret is not UTF-8 text", nullptr);
    return text;
}

} // namespace

Result<std::optional<std::string>> read_text(const ItemAddress& address) {
    CallDeadline deadline(kCallDeadline);
    TRY_ASSIGN(auto service, connect(deadline.get()));
    TRY_ASSIGN(auto items, search(service.get(), address, true, deadline.get()));
    // No match is a success with an empty optional, which lets callers tell a secret that was
    // never stored from a store that failed.
    if (items->empty())
        return std::optional<std::string>();
    if (any_locked(*items))
        return failure("the item is locked", nullptr);
    // Takes the first match; write_text keeps to the same rule by writing to the first and
    // removing the rest.
    TRY_ASSIGN(std::string text, secret_text(SECRET_ITEM(items->get()->data)));
    return std::optional<std::string>(std::move(text));
}

// Updates an existing item in place or creates a new one. `label` is used only on creation, so an
// item that is already there keeps its own.
Result<void> write_text(const ItemAddress& address, const std::string& label,
                        const std::string& text) {
    CallDeadline deadline(kCallDeadline);
    TRY_ASSIGN(auto service, connect(deadline.get()));
    TRY_ASSIGN(auto items, search(service.get(), address, false, deadline.get()));
    ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    GError* error = nullptr;
    if (!items->empty()) {
        // All matches are checked before the first change, so a lock found here leaves the store
        // as it was.
        if (any_locked(*items))
            return failure("the item is locked", nullptr);
        // The new secret is written before any duplicate is deleted. Should a deletion fail, the
        // call reports an error, but the first item already holds the new text.
        GList* first = items->get();
        if (!secret_item_set_secret_sync(SECRET_ITEM(first->data), value.get(), deadline.get(),
                                         &error))
            return failure("the secret could not be written", error);
        // Readers take the first match, so a leftover duplicate could hide what was written.
        for (GList* at = first->next; at != nullptr; at = at->next)
            if (!secret_item_delete_sync(SECRET_ITEM(at->data), deadline.get(), &error))
                return failure("a duplicate item could not be deleted", error);
        return Ok{};
    }
    // When no collection has the default alias, the result is null with no error set; failure()
    // then gives its text without a detail.
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &error));
    if (!collection)
        return failure("there is no default collection", error);
    if (secret_collection_get_locked(collection.get()))
        return failure("the default collection is locked", nullptr);
    auto schema = make_schema(address);
    auto attributes = make_attributes(address);
    // The replace flag covers an item with the same attributes that appears between the search and
    // this call: it is overwritten instead of getting a twin. The returned item is held just so
    // that its reference is released.
    GObjectPtr<SecretItem> created(
        secret_item_create_sync(collection.get(), schema.get(), attributes.get(), label.c_str(),
                                value.get(), SECRET_ITEM_CREATE_REPLACE, deadline.get(), &error));
    if (!created)
        return failure("the item could not be created", error);
    return Ok{};
}

Result<void> delete_items(const ItemAddress& address) {
    // One deadline spans both searches and all deletions in between, so a long list of items gets
    // no extra time.
    CallDeadline deadline(kCallDeadline);
    TRY_ASSIGN(auto service, connect(deadline.get()));
    TRY_ASSIGN(auto items, search(service.get(), address, false, deadline.get()));
    // Stops at the first failure, and items deleted before it stay deleted. With no match the loop
    // does nothing, the second search finds nothing either, and the call succeeds.
    for (GList* at = items->get(); at != nullptr; at = at->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(at->data), deadline.get(), &error))
            return failure("the item could not be deleted", error);
    }
    // A locked item may refuse quietly; only what is no longer found counts as deleted.
    TRY_ASSIGN(auto left, search(service.get(), address, false, deadline.get()));
    if (!left->empty())
        return failure("the item is still there after deletion", nullptr);
    return Ok{};
}

} // namespace tovik::secret_store
