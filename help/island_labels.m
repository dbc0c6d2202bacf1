%ISLAND_LABELS  Connected components of the stored pattern of a sparse matrix.
%   [labels, count] = island_labels(sA) numbers the connected components of
%   the graph whose adjacency matrix is sA: vertex v leads to the vertices
%   stored in column v.  Only the stored pattern of sA matters, never its
%   values.
%
%   Input
%     sA      real, square, sparse n-by-n matrix (double or logical).
%
%   Outputs (both must be requested)
%     labels  1-by-n uint32 row: labels(v) is the component of vertex v; the
%             components are numbered 1, 2, ... in the order of their
%             smallest vertices.
%     count   number of components, a double scalar.
%   A call that requests no output returns at once and does nothing.  An
%   empty 0-by-0 sA gives a 1-by-0 labels row and count 0.
%
%   For a symmetric pattern the components are the connected components of
%   the graph.  For a pattern that is not symmetric a vertex reached from an
%   earlier component joins it; a later component that reaches a vertex of an
%   earlier one ends the call with the mixed-labelling error.
%
%   Errors (identifier: message)
%     island_labels:line_43   must have 1 inputs
%     island_labels:line_47   must have exactly 2 output
%     island_labels:line_50   sA must be real sparse matrix
%     island_labels:line_52   sA must be square matrix
%     island_labels:line_54   sA must have fewer than 2^32 rows
%     island_labels:line_110  Got mixed labeling <earlier label> <-> <label>
%
%   Example
%     sA = sparse([1 4 2 3], [4 1 3 2], 1, 4, 4);
%     [labels, count] = island_labels(sA)
%     % labels = 1 2 2 1 (uint32), count = 2
%
%   See also dmperm.

%!test
%! sA = sparse([1 4 2 3], [4 1 3 2], 1, 4, 4);
%! [labels, count] = island_labels(sA);
%! assert(labels, uint32([1 2 2 1]));
%! assert(count, 2);
%!test
%! % Only the pattern counts, never the values; a self-loop changes nothing.
%! sA = sparse([1 2 3], [2 1 3], [-1 0.5 7], 4, 4);
%! [labels, count] = island_labels(sA);
%! assert(labels, uint32([1 1 2 3]));
%! assert(count, 3);
%!test
%! [labels, count] = island_labels(sparse(0, 0));
%! assert(size(labels), [1 0]);
%! assert(class(labels), 'uint32');
%! assert(count, 0);
%!error id=island_labels:line_43 [labels, count] = island_labels()
%!error id=island_labels:line_47 labels = island_labels(sparse(2, 2))
%!error <sA must be real sparse matrix> [labels, count] = island_labels(eye(2))
%!error <sA must be square matrix> [labels, count] = island_labels(sparse(2, 3))
%!error <Got mixed labeling 1> [labels, count] = island_labels(sparse(1, 2, 1, 2, 2))
