#pragma once
// The protobuf exposition: one io.prometheus.client.MetricFamily message
// after the other, each preceded by its length as a varint (what
// Prometheus calls "encoding=delimited"). The messages are those Debian's
// golang-github-prometheus-client-model-dev ships (metrics.proto), built
// by protoc.

#include <memory>
#include <string>
#include <string_view>

#include "MetricsFormat.h"

// The encoded labels of the series, kept from one scrape to the next (a
// target's labels are encoded once, not at every scrape in every family):
// those of a series by its place for as long as the same table of series
// and the same common labels are given, the others by their place in
// their family (compared with the text they were encoded from).
struct TProtoLabelCache;
std::shared_ptr<TProtoLabelCache> MakeProtoLabelCache();

class TProtoEncoder {
 public:
  // Writes into the writer's page Out. Without a Cache, one for this
  // exposition alone.
  explicit TProtoEncoder(TPageText& Out,
                         std::shared_ptr<TProtoLabelCache> Cache = {});
  ~TProtoEncoder();
  TProtoEncoder(const TProtoEncoder&) = delete;
  TProtoEncoder& operator=(const TProtoEncoder&) = delete;

  // Starts a family; the one before goes out. Type as the writer takes it.
  void Family(std::string_view Name, std::string_view Type,
              std::string_view Help);
  // The labels the ...Of calls name by their place: those of Series,
  // followed by Common (may be empty).
  void SetSeries(std::shared_ptr<const TSeriesLabels> Series,
                 std::string_view Common);
  // A gauge's or counter's value; Labels as the writer takes them, common
  // ones included.
  void Number(std::string_view Labels, double Value);
  void NumberOf(size_t Series, double Value);
  // A histogram (native buckets when given, classic ones when given) or,
  // in a family of type "summary", a summary of sum and count.
  void Histogram(std::string_view Labels, const THistogramView& H);
  void HistogramOf(size_t Series, const THistogramView& H);
  // The last family goes out (the writer then cuts the page to its end).
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};
