%ISLAND_LABELS  Connected components of the stored pattern of a sparse matrix.
%   [labels, count] = island_labels(sA) numbers the connected components of
%   the graph whose adjacency matrix is sA: vertex v leads to the vertices
%   stored in column v.  Only the stored pattern of sA matters, never its
%   values.
%
%   Input
%     sA      real, square, sparse n-by-n matrix (double or logical), with
%             fewer than 2^32 rows.
%
%   Outputs (both must be requested)
%     labels  1-by-n uint32 row: labels(v) is the component of vertex v; the
%             components are numbered 1, 2, ... in the order of their
%             smallest vertices.
%     count   number of components, a double scalar.
%   A call that requests no output returns at once and does nothing, with
%   any input (a wrong number of inputs is still reported).  An empty 0-by-0
%   sA gives a 1-by-0 labels row and count 0.
%
%   For a symmetric pattern the components are the connected components of
%   the graph.  For a pattern that is not symmetric the result depends on
%   which triangle holds an edge: a vertex reached from an earlier component
%   joins it, and a later component that reaches a vertex of an earlier one
%   ends the call with the mixed-labelling error.  sparse(2,1,1,2,2) gives
%   labels [1 1], while sparse(1,2,1,2,2) gives the error.  For the weak
%   components of a directed graph, label sA | sA.' instead.
%
%   Errors (identifier: message)
%     island_labels:line_43   must have 1 inputs
%     island_labels:line_47   must have exactly 2 output
%     island_labels:line_50   sA must be real sparse matrix
%     island_labels:line_52   sA must be square matrix
%     island_labels:line_54   sA must have fewer than 2^32 rows
%     island_labels:line_105  sA has a row index outside 1..n
%     island_labels:line_110  Got mixed labeling <earlier label> <-> <label>
%
%   Example
%     sA = sparse([1 4 2 3], [4 1 3 2], 1, 4, 4);
%     [labels, count] = island_labels(sA)
%     % labels = uint32([1 2 2 1]), count = 2
%     sA = sparse([1 3], [2 2], 1, 3, 3);          % edges 2 -> 1 and 2 -> 3
%     [labels, count] = island_labels(sA | sA.')
%     % labels = uint32([1 1 1]), count = 1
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
%!test
%! % The lower triangle's edge is followed from the earlier vertex.
%! [labels, count] = island_labels(sparse(2, 1, 1, 2, 2));
%! assert(labels, uint32([1 1]));
%! assert(count, 1);
%!test
%! % Weak components of a directed graph: label its symmetric closure.
%! sA = sparse([1 3], [2 2], 1, 3, 3);
%! [labels, count] = island_labels(sA | sA.');
%! assert(labels, uint32([1 1 1]));
%! assert(count, 1);
%!test
%! % No output requested: nothing is done, even with an input it rejects.
%! island_labels(eye(2));
