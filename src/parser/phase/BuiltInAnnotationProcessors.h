#pragma once

// The processors of the standard library's annotations: each records what its annotation says
// as a compiler annotation, or checks the annotated node against the marks of earlier phases and
// reports a located error. Canonical-phase processors see the arguments as written; scope-phase
// ones see the declared defaults too. None changes the tree's shape.

#include <optional>
#include <string>

#include "parser/phase/AnnotationProcessor.h"

namespace corvane::parser {

// cv::Core::Internal: marks the node with InternalAstNodeAnnotation.
class InternalAnnotationProcessor final : public AbstractCanonicalAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::Labels: the `labels` texts, on a function's literal (every overload's) or the node.
class LabelsAnnotationProcessor final : public AbstractCanonicalAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::VisibleTo: only on internal declarations; the `components` texts on the declared name.
class VisibleToAnnotationProcessor final : public AbstractCanonicalAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::Metadata on an annotation declaration: one parameter named `value`, and the `key`
// recorded on the declaration.
class MetadataAnnotationProcessorScopePhase final : public AbstractCanonicalAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Crypto::CryptographicSink on a parameter: the parameter must declare a type, and is marked.
class CryptographicAnnotationProcessor final : public AbstractCanonicalAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::Since: the version (and the compiled module's component) on the node; an overload
// group's directive gets the lowest version of its overloads when every overload carries one.
class SinceAnnotationProcessor final : public AbstractScopeAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
  static std::optional<std::string> getComponentNameForCurrentModule(const AnnotationPhaseContext& context);
  static bool isFunctionOverloading(const AstNode& node, const scope::AstNavigator& navigator);
};

// cv::Core::StreamCapable: a parameter, var or input the streaming marks found not stream capable.
class StreamValidatorAnnotationProcessor final : public AbstractScopeAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::TailRec: a fun or var the tail-recursion marks left unmarked.
class TailRecValidatorAnnotationProcessor final : public AbstractScopeAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::UntrustedCode on a script's version directive: its `privileges` texts; anywhere else a
// warning that it is ignored.
class UntrustedCodeAnnotationProcessor final : public AbstractScopeAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

// cv::Core::Interceptor: the `interceptorFunction` argument is required.
class InterceptorValidatorAnnotationProcessor final : public AbstractScopeAnnotationProcessor {
 public:
  void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const override;
};

}  // namespace corvane::parser
