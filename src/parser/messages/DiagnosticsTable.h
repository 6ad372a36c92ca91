#pragma once

// The catalogue of record diagnostics, one entry per class:
//
//   X(ClassName, Interface, Category, (FieldType, fieldName)(FieldType, fieldName)..., Text)
//
// Interface: Message, QuickFixAwareMessage (lint warnings a tool could fix) or TypeMessage (own
// text in errorMessage, followed by hints and trace). Category: Parsing, Canonical or Type, by
// the phase that reports it. Field types are the aliases of parser::diag (RecordMessage.h,
// StaticTypes.h), in constructor order; every field takes part in equality. Text is the
// expression that builds the English text from the field accessors and the diag:: helpers
// (DiagnosticText.h); it is evaluated on each read. The kind of every record is its class name.
//
// Texts are byte-exact, including missing full stops, doubled backticks and doubled blanks.

// Lint warnings.
#define CORVANE_LINT_DIAGNOSTICS(X)                                                                            \
  X(UnusedImportModule, QuickFixAwareMessage, Canonical, (Node, id),                                          \
    "Import directive `" + diag::importedModuleName(id()) + "` is not being used.")                           \
  X(UnusedImportElement, QuickFixAwareMessage, Canonical, (Node, id)(Name, element),                          \
    "Element `" + diag::nameText(element()) + "` is not being used.")                                         \
  X(ReduceObjectToDynamicObject, QuickFixAwareMessage, Canonical, (Node, containerNode)(Node, expression),     \
    "Merging object using reduce can be simplified with using a `Dynamic Elements` expression.")              \
  X(ReplaceUsingWithDo, QuickFixAwareMessage, Canonical, (Node, usingNode),                                   \
    "using() is deprecated, replace with do-block")                                                          \
  X(UsingDefaultWithLiteralValue, QuickFixAwareMessage, Canonical, (Node, defaultNode),                       \
    "The `default` Expression value will never be null")                                                     \
  X(UsingDefaultWithNullValue, QuickFixAwareMessage, Canonical, (Node, defaultNode),                          \
    "The `default` Expression value will always be null")                                                    \
  X(UnnecessaryIfExpression, QuickFixAwareMessage, Canonical, (Node, ifNode)(Node, ifCondition)(Bool, negate), \
    "If expression is not necessary and can be simplified.")                                                  \
  X(UnnecessaryDoubleNegation, QuickFixAwareMessage, Canonical, (Node, negation)(Node, expression),           \
    "Unnecessary double negation can be simplified.")                                                        \
  X(UsingSizeOfToCompareNonEmpty, QuickFixAwareMessage, Canonical, (Node, expression)(Node, containerNode),   \
    "Checking `non emptiness` with `sizeOf` is not performant use `!isEmpty`.")                               \
  X(UsingSizeOfToCompareEmpty, QuickFixAwareMessage, Canonical, (Node, expression)(Node, containerNode),      \
    "Checking `emptiness` with `sizeOf` is not performant use `isEmpty`.")                                    \
  X(SimplifyBooleanEquality, QuickFixAwareMessage, Canonical, (Node, expression)(Text, simplification),       \
    "Simplify `" + diag::sourceText(expression()) + "`. " + simplification())                                 \
  X(UsingTypeOfToCompareTypes, QuickFixAwareMessage, Canonical,                                               \
    (Node, expression)(Text, typeName)(Node, containerNode),                                                   \
    "Comparing types by using type names is not correct. Use `" + diag::sourceText(expression()) + " is " +   \
        typeName() + "`  operator to compare types.")                                                         \
  X(UsingIfNotNullInsteadOfDefault, QuickFixAwareMessage, Canonical,                                          \
    (Node, expression)(Node, defaultValue)(Node, ifExpression),                                                \
    "Using if(expr != null) when it can be replaced with `default` expression.")                              \
  X(UsingIfNullInsteadOfDefault, QuickFixAwareMessage, Canonical,                                             \
    (Node, expression)(Node, defaultValue)(Node, ifExpression),                                                \
    "Using if(expr == null) when it can be replaced with `default` expression.")

// Access, visibility and version diagnostics.
#define CORVANE_ACCESS_DIAGNOSTICS(X)                                                                          \
  X(AccessViolation, Message, Canonical, (Name, name)(Text, currentLocation)(Texts, allowedPatterns),         \
    "`" + diag::nameText(name()) + "` can not be access from `" + currentLocation() +                         \
        "` as it is constrained to: " + diag::join(allowedPatterns(), " or ", "`") + " subdomain.")           \
  X(InternalAccessViolation, Message, Canonical, (Name, name)(Text, currentLocation)(Text, component),        \
    "`" + diag::nameText(name()) + "` cannot be accessed from `" + currentLocation() +                        \
        "` as it is internal to the component: `" + component() + "`.")                                      \
  X(PrivateAccessViolation, Message, Canonical, (Name, name)(Text, currentLocation)(Text, moduleName),        \
    "`" + diag::nameText(name()) + "` cannot be accessed from `" + currentLocation() +                        \
        "` as it is private to the module: `" + moduleName() + "`.")                                          \
  X(ExperimentalFeature, Message, Canonical, (Name, name),                                                    \
    "`" + diag::nameText(name()) +                                                                            \
        "` is experimental this means that it may change or even be removed in the future. Use it at your "   \
        "own risk.")                                                                                          \
  X(DeprecatedFeature, Message, Canonical, (Name, name)(Text, since)(OptText, maybeReplacement),              \
    "`" + diag::nameText(name()) + "` has been deprecated since `" + since() + "`" +                          \
        (maybeReplacement() && !diag::isBlank(*maybeReplacement())                                            \
             ? " and has been replaced with `" + *maybeReplacement() +                                        \
                   "`. We strongly advice to use new functionality."                                          \
             : std::string()))                                                                                \
  X(MixedVisibilityOverload, Message, Canonical, (Text, functionName)(Text, expectedScope),                   \
    "Function `" + functionName() + "` has overloads with mixed visibility. All overloads must be `" +        \
        expectedScope() + "` as declared by the first overload.")                                             \
  X(InternalUsageOnNonComponentResource, Message, Canonical, (Name, resource),                                \
    "The 'internal' visibility modifier requires the resource '" + diag::nameText(resource()) +               \
        "' to belong to a component.")                                                                        \
  X(VisibleToRequiresInternal, Message, Canonical, ,                                                          \
    "The @VisibleTo annotation can only be applied to 'internal' directives. Add 'internal' before the "      \
    "directive or remove the @VisibleTo annotation.")                                                         \
  X(InvalidCorvVersion, Message, Canonical, (Text, expectedVersion)(Text, actualVersion),                     \
    "Invalid corv version `" + actualVersion() + "`. Supported version is `" + expectedVersion() + "``")      \
  X(LanguageFeatureNotAvailable, Message, Canonical,                                                          \
    (Text, currentVersion)(Text, requiredVersion)(Text, featureName),                                          \
    "`" + featureName() + "` was introduced on version `" + requiredVersion() +                               \
        "`, but your version level is `" + currentVersion() + "`.`")                                          \
  X(IncompatibleRuntimeVersion, Message, Canonical, (Text, currentVersion)(Text, requiredVersion)(Name, identifier), \
    "`" + diag::nameText(identifier()) + "` requires runtime version `" + requiredVersion() +                 \
        "`, but your version level is `" + currentVersion() + "`.")                                           \
  X(IncompatibleComponentVersion, Message, Canonical,                                                         \
    (Text, currentVersion)(Text, requiredVersion)(Name, identifier)(Text, componentName),                      \
    "`" + diag::nameText(identifier()) + "` from component `" + componentName() + "` requires version `" +    \
        requiredVersion() + "`, but its version level is set to `" + currentVersion() + "`.")

// Streaming, materialisation and tail-recursion diagnostics (the reasons are recorded by the
// marking phases and shown only inside ParameterIsNotStreamCapable).
#define CORVANE_STREAMING_DIAGNOSTICS(X)                                                                       \
  X(ParameterIsNotStreamCapable, Message, Canonical, (Name, nameIdentifier)(Reasons, reasons),                \
    "Parameter `" + diag::nameText(nameIdentifier()) + "` is not stream capable." +                           \
        (reasons().empty() ? std::string() : "\nReasons:\n - " + diag::reasonLines(reasons())))              \
  X(FunctionIsNotTailRecCapable, Message, Canonical, (Name, nameIdentifier),                                  \
    "Function `" + diag::nameText(nameIdentifier()) + "` is not tail recursive.")                             \
  X(VariableReferencedMoreThanOnce, Message, Canonical, (Name, variable)(Locations, locations),               \
    "Variable " + diag::nameText(variable()) +                                                                \
        " is referenced more than once. Locations: \n---------------------------\n" +                         \
        diag::excerpts(locations()))                                                                          \
  X(VariableReferencedInOtherScope, Message, Canonical, (Name, variable)(Locations, locations),               \
    "Variable " + diag::nameText(variable()) +                                                                \
        " is referenced in a different scope from where it was defined. Locations: "                          \
        "\n---------------------------\n" +                                                                   \
        diag::excerpts(locations()))                                                                          \
  X(VariableModuleOpenAccess, Message, Canonical, (Name, variable),                                           \
    "Module variable " + diag::nameText(variable()) +                                                         \
        " is publicly accessible so there is no way to verify its access.")                                   \
  X(NegativeIndexAccess, Message, Canonical, (Text, index), "Negative index '" + index() + "' access.")        \
  X(NotStreamableOperator, Message, Canonical, (Text, opId), "Operator `" + opId() + "` is not stream capable.") \
  X(ComplexType, Message, Canonical, , "Complex type operation requires value to be materialized.")           \
  X(DynamicAccess, Message, Canonical, , "Dynamic access.")                                                   \
  X(DynamicFunctionsCanNotBeChecked, Message, Canonical, , "Invoking dynamic functions can not be validated.") \
  X(ExpressionPatternForceMaterialize, Message, Canonical, ,                                                  \
    "Expression pattern node requires value to be materialized.")                                             \
  X(NativeFunctionParameterNotAnnotated, Message, Canonical, ,                                                \
    "Native function parameter is not annotated as StreamCapable")                                            \
  X(NonStreamableParameter, Message, Canonical, , "Invoking a function whose parameter is not StreamCapable.") \
  X(RevertSelection, Message, Canonical, ,                                                                    \
    "Range selector is inverted (from bigger than to) so it breaks streaming.")                               \
  X(UsingUpsert, Message, Canonical, , "Using upsert expression.")

// Type-selection, type-reference, graph, call and dynamic-return diagnostics that print no static
// type; a compilation that ran out of memory.
#define CORVANE_TYPING_DIAGNOSTICS(X)                                                                          \
  X(InterpolationInTypeSelector, Message, Canonical, ,                                                        \
    "String interpolation is not supported for type selectors.")                                              \
  X(InvalidTypeRef, Message, Canonical, (Node, ref)(Node, tn),                                                \
    "Type Reference `" + diag::firstNameText(ref()) + "` should reference a Type Directive but got: `" +      \
        diag::simpleClassName(tn()) + "`.")                                                                   \
  X(MaxTypeGraphExecution, Message, Type, (Text, executionMode)(Int, maxAmount),                              \
    "Type " + executionMode() + " graph execution was not able to reach a stable point after: `" +            \
        std::to_string(maxAmount()) + "` attempts")                                                           \
  X(InvalidTypeParameterCall, Message, Canonical, (Text, typeName)(Int, passedAmount)(Int, expectedAmount),   \
    std::string(expectedAmount() < passedAmount() ? "Too many type parameters specified for `"                \
                                                  : "Not enough type parameters specified for `") +           \
        typeName() + "` expecting " + std::to_string(expectedAmount()) + " but was " +                        \
        std::to_string(passedAmount()) + ".")                                                                 \
  X(ArrayFunctionInjectionNotPossible, Message, Canonical, (Text, functionName),                              \
    "Unable to inject function as there is an overload of the function `" + functionName() +                  \
        "` that its second argument is Array but not Array<Function>.")                                       \
  X(FunctionInjectionNotPossible, Message, Canonical, (Text, functionName),                                   \
    "Unable to inject function as there is an overload of the function `" + functionName() +                  \
        "` that is not of type Function.")                                                                    \
  X(InvalidDynamicReturnMessage, Message, Type, (Msg, reason)(Location, messageLocation),                     \
    diag::excerpt(messageLocation()) + "\n\t- " + (reason() ? reason()->message() : std::string()))          \
  X(UntypedFunctionInferenceLimit, Message, Type, (Int, limit),                                               \
    "Unable to infer the return type of this untyped function: its body is already being typed for other "    \
    "argument types in `" + std::to_string(limit()) + "` nested calls. The result is typed as `Any`.")      \
  X(CompilationOutOfMemory, Message, Canonical, , "Memory ran out while compiling the script.")

// Declaration, reference, import and syntax diagnostics.
#define CORVANE_DECLARATION_DIAGNOSTICS(X)                                                                     \
  X(CyclicCorvImport, Message, Canonical, (Name, nameIdentifier)(Names, path),                                \
    "ImportError: Cyclic import `" + diag::nameText(nameIdentifier()) + "`.\nPath is:\n- " +                  \
        diag::join(path(), " is imported by: \n- "))                                                          \
  X(SelfImportingModule, Message, Canonical, (Name, nameIdentifier),                                          \
    "ImportError: Module `" + diag::nameText(nameIdentifier()) + "` imports itself")                          \
  X(UnableToResolveModule, Message, Canonical, (Name, nameIdentifier),                                        \
    "Unable to resolve module with identifier " + diag::nameText(nameIdentifier()) + ".")                     \
  X(InvalidReferenceMessage, Message, Canonical, (Node, reference),                                           \
    "Unable to resolve reference of: `" + diag::referencedName(reference()) + "`.")                           \
  X(ForwardReference, Message, Canonical, (Name, nameIdentifier),                                             \
    "Variable: `" + diag::nameText(nameIdentifier()) + "` is not yet initialized.")                           \
  X(SelfReferencingTypeAlias, Message, Canonical, (Text, typeName),                                           \
    "The type `" + typeName() + "` refers to itself")                                                        \
  X(DuplicatedNamespaceMessage, Message, Canonical, (Text, prefix),                                           \
    "Duplicated namespace `" + prefix() + "` definition.")                                                    \
  X(DuplicatedVariableMessage, Message, Canonical, (Text, variableName),                                      \
    "Duplicated variable: `" + variableName() + "`.")                                                         \
  X(DuplicatedParameterMessage, Message, Canonical, (Text, paramName),                                        \
    "Duplicated parameter `" + paramName() + "` name.")                                                       \
  X(FunctionNameClashedWithVariableMessage, Message, Canonical, (Text, functionName),                         \
    "Function `" + functionName() + "` is already used by a variable.")                                       \
  X(VariableNameClashedWithImplicitInputMessage, Message, Canonical, (Text, name),                            \
    "Variable`" + name() +                                                                                    \
        "` is being used as a variable and implicit input. Implicit input will be ignored in favor of "       \
        "variable `" +                                                                                        \
        name() + "` definition.")                                                                             \
  X(InvalidDirectiveInDoBlock, Message, Canonical, (Texts, expectedDirectives)(Text, actualDirective),        \
    "Invalid `" + actualDirective() + "` directive in do block. Expected directives are: `" +                 \
        diag::join(expectedDirectives(), ", ") + "``")                                                        \
  /* The field is the whole text (named text: message() answers it). */                                      \
  X(InvalidSyntaxMessage, Message, Parsing, (Text, text), text())                                             \
  X(FunctionInvalidDefaultValueMessage, Message, Canonical, ,                                                 \
    "Functions can only have head or tail default function values.")                                          \
  X(OnlyOneDefaultPattern, Message, Canonical, , "Default can be only one.")                                  \
  X(DuplicatedSyntaxDirective, Message, Canonical, , "Duplicated syntax directive")                           \
  X(InvalidSyntaxDirectivePlacement, Message, Canonical, , "Syntax directive must be at the top of the script")

// Annotation and metadata diagnostics.
#define CORVANE_ANNOTATION_DIAGNOSTICS(X)                                                                      \
  X(InvalidAnnotationReference, Message, Canonical, (Name, nameIdentifier),                                   \
    "Reference `" + diag::nameText(nameIdentifier()) + "` is not of type annotation.")                        \
  X(InvalidAmountOfAnnotationArguments, Message, Canonical, (Int, expected)(Int, actual),                     \
    "Invalid amount of arguments expecting `" + std::to_string(expected()) + "` but got `" +                  \
        std::to_string(actual()) + "`.")                                                                      \
  X(InvalidArgumentName, Message, Canonical, (Name, name)(Texts, options),                                    \
    "Invalid argument name: `" + diag::nameText(name()) + "` similar options: \n- " +                         \
        diag::join(diag::nearestOptions(diag::nameText(name()), options()), "\n- "))                          \
  X(MissingRequiredAnnotationArgument, Message, Canonical, (Text, argument),                                  \
    "Missing required annotation argument `" + argument() + "`.")                                             \
  /* Lists compare by content, so equal reports at one place are held once. */                                \
  X(InvalidAnnotationTarget, Message, Canonical, (Texts, validTarget),                                        \
    "Annotation is only valid on: " + diag::join(validTarget(), ", ", "`") + " targets.")                     \
  X(MetadataAnnotationShouldHaveValue, Message, Canonical, (OptName, nameIdentifier)(OptInt, expectedSize),   \
    "Annotation parameters should be only one" +                                                              \
        (expectedSize() ? " but found " + std::to_string(*expectedSize()) : std::string()) +                  \
        " with name `value`" +                                                                                \
        (nameIdentifier() ? " but a parameter with name `" + nameIdentifier()->name() + "` was found"         \
                          : std::string()) +                                                                  \
        " for metadata annotations.")                                                                         \
  X(IgnoredMetadataAnnotation, Message, Canonical, (Annotation, annotationNode),                              \
    "Metadata annotation " + diag::annotationName(annotationNode()) +                                         \
        " will be ignored since an injector operation () was found.")                                         \
  X(NoMetadataValueSpecified, Message, Canonical, (Annotation, annotationNode),                               \
    "Metadata annotation " + diag::annotationName(annotationNode()) +                                         \
        " will be ignored since no value was specified.")                                                     \
  X(DuplicatedMetadataAnnotation, Message, Canonical, (Annotation, annotationNode),                           \
    "Metadata annotation " + diag::annotationName(annotationNode()) +                                         \
        " will be ignored since it is duplicated in the same node.")                                         \
  X(IgnoredUntrustedCodeAnnotation, Message, Canonical, ,                                                     \
    "Annotation `UntrustedCode` is ignored here: it only restricts a script when it stands before the "      \
    "script's version directive (`%cv 2.0`).")

// Cryptography diagnostics (the two taint findings come from marks of the type checker).
#define CORVANE_CRYPTO_DIAGNOSTICS(X)                                                                          \
  X(CryptoSinkParameterNoTypeError, Message, Canonical, ,                                                     \
    "Cryptographic sink parameters must have type definition.")                                               \
  X(CryptographicInsecureDocumentError, Message, Type,                                                        \
    (Name, nameIdentifier)(Text, algorithm)(Location, sinkLocation),                                           \
    "Cryptographic violation: Forbidden use of algorithm \"" + diag::upperCaseAscii(algorithm()) + "\" in " + \
        diag::nameText(nameIdentifier()) + ". Source of violation in " +                                      \
        diag::orUnknown(sinkLocation()).resourceName().name() + " at: " +                                     \
        diag::excerptWithoutMarker(sinkLocation()))                                                           \
  X(CryptographicInsecureDocumentWarning, Message, Type,                                                      \
    (Name, nameIdentifier)(Location, sourceLocation)(Location, sinkLocation),                                  \
    "Cryptographic potential violation: Unchecked use of cryptographic function for argument \"" +            \
        diag::coveredText(sourceLocation()) + "\" in " +                                  \
        diag::nameText(nameIdentifier()) + ". Source of warning in " +                                        \
        diag::orUnknown(sinkLocation()).resourceName().name() + " at: " +                                     \
        diag::excerptWithoutMarker(sinkLocation()))

// Every diagnostic built on the record base today.
#define CORVANE_DIAGNOSTICS(X)      \
  CORVANE_LINT_DIAGNOSTICS(X)       \
  CORVANE_ACCESS_DIAGNOSTICS(X)     \
  CORVANE_STREAMING_DIAGNOSTICS(X)  \
  CORVANE_TYPING_DIAGNOSTICS(X)     \
  CORVANE_DECLARATION_DIAGNOSTICS(X) \
  CORVANE_ANNOTATION_DIAGNOSTICS(X) \
  CORVANE_CRYPTO_DIAGNOSTICS(X)

// The diagnostics whose texts print static types, with their fields and kinds. This list is not
// expanded: their classes and texts (TEXT_IN_TS) are those of ts/TypeDiagnostics.h, next to the
// static type model and its printer. Their texts are those of the type printer's presentable form; the ones the
// expansion must add by hand: ShouldTypeDynamicGenericFunction keeps the excerpts of the untyped
// functions inside its type, computed once at construction; InvalidMethodTypesMessage answers a
// new null type as expected and actual type; UnfulfilledConstraint answers those of its reason.
#define CORVANE_TYPE_DIAGNOSTICS(X)                                                                            \
  X(InvalidEqualComparison, Message, Type, (Type, leftType)(Type, rightType)(ResolutionContext, ctrc), TEXT_IN_TS) \
  X(TypeMismatch, TypeMessage, Type, (Type, expectedType)(Type, actualType)(Path, path), TEXT_IN_TS)               \
  X(CloseDoesNotAllowExtraProperties, TypeMessage, Type,                                                      \
    (Path, propertyPath)(KeyValuePair, additionalProperties)(Object, expectedType)(Object, actualType), TEXT_IN_TS) \
  X(CloseDoesNotAllowOpen, TypeMessage, Type, (Object, expectedType)(Object, actualType), TEXT_IN_TS)              \
  X(MissingRequiredProperty, TypeMessage, Type, (Path, propertyPath)(Type, expectedType)(Type, actualType),   \
    TEXT_IN_TS)                                                                                                    \
  X(RepeatedFieldNotSupported, TypeMessage, Type,                                                             \
    (Path, propertyPath)(Object, expectedType)(Object, actualType), TEXT_IN_TS)                                     \
  X(RequiredFieldDoesNotAllowOptional, TypeMessage, Type,                                                     \
    (KeyValuePair, expectedType)(KeyValuePair, actualType), TEXT_IN_TS)                                             \
  X(IncorrectTypeForTypeSelection, Message, Canonical, (Type, corvType), TEXT_IN_TS)                               \
  X(TypeSelectorKeyNotFound, Message, Canonical, (Text, selectorName)(Type, corvType), TEXT_IN_TS)                 \
  X(InvalidKeyType, Message, Type, (Type, ct), TEXT_IN_TS)                                                         \
  X(InvalidNameType, Message, Type, (Type, ct), TEXT_IN_TS)                                                        \
  X(NoCoercionAvailableMessage, Message, Type, (Type, actualType)(Type, expectedType), TEXT_IN_TS)                 \
  X(TypeCoercedMessage, Message, Type, (Type, expectedType)(Type, actualType), TEXT_IN_TS)                         \
  X(PropertyNotDefined, Message, Type, (Text, name)(Texts, options)(Object, corvType), TEXT_IN_TS)                 \
  X(TooManyArgumentMessage, TypeMessage, Type,                                                                \
    (Types, expectedAmount)(Types, actualAmount)(Function, expectedType)(Type, actualType), TEXT_IN_TS)             \
  X(NotEnoughArgumentMessage, TypeMessage, Type,                                                              \
    (Types, expectedAmount)(Types, actualAmount)(Function, expectedType)(Type, actualType), TEXT_IN_TS)             \
  X(InvalidAmountTypeParametersMessage, TypeMessage, Type,                                                    \
    (Int, expectedAmount)(Int, actualAmount)(Function, expectedType)(Type, actualType), TEXT_IN_TS)                 \
  X(InvalidMethodTypesMessage, TypeMessage, Type,                                                             \
    (Text, opName)(Types, actualTypes)(Problems, problems)(Count, moreProblems), TEXT_IN_TS)                       \
  X(MultipleValidFunctions, Message, Type, (Types, args)(Functions, options), TEXT_IN_TS)                          \
  X(UnfulfilledConstraint, TypeMessage, Type, (TypeMsg, reason), TEXT_IN_TS)                                       \
  X(NestedTypeMessage, Message, Type, (TypeParam, typeParam)(Type, actualType), TEXT_IN_TS)                        \
  X(ShouldTypeDynamicGenericFunction, Message, Type, (Function, functionNode), TEXT_IN_TS)
