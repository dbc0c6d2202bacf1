%ISLAND_LABELS  Connected components of the stored pattern of a sparse matrix.
%   [labels, count] = island_labels(sA) numbers the connected components of
%   the graph whose adjacency matrix is sA: vertex v leads to the vertices
%   stored in column v.  Only the stored pattern of sA matters, never its
%   values.  Both outputs must be requested: [labels, ~] = island_labels(sA)
%   when only the labels are wanted.
%
%   sA should be symmetric.  A pattern that is not can stop the call with
%   "Got mixed labeling <earlier label> <-> <label>" (see below): for the
%   weak components of a directed graph, label sA | sA.' instead.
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
%   labels = island_labels(sA), with one output, is refused ("must have
%   exactly 2 output"): write [labels, ~] = island_labels(sA).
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
%   Cost: time and memory linear in n and in the stored entries (one 32-bit
%   word per vertex besides the outputs): about 0.1 s for a random graph of
%   2 million vertices and 8 million stored entries (GNU Octave 7.3, AMD
%   EPYC).  Time a call with both outputs requested,
%   tic; [labels, count] = island_labels(sA); toc: the statement
%   island_labels(sA) requests none and returns at once, so
%   tic; island_labels(sA); toc times a call that does nothing.  A call
%   cannot be interrupted: Ctrl-C takes effect once it returns.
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
%     [labels, ~] = island_labels(sparse([1 2], [2 1], 1, 3, 3))
%     % labels = uint32([1 1 2])
%
%   "demo island_labels" labels the pixel graph of a small picture and draws
%   the components, each in its own colour.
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
%!test
%! % One output wanted: the second is asked for and dropped.
%! [labels, ~] = island_labels(sparse([1 2], [2 1], 1, 3, 3));
%! assert(labels, uint32([1 1 2]));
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

%!demo
%! % The 4-connected regions of a small picture: each kept pixel is a vertex,
%! % joined to the kept pixels beside it and above or below it.
%! if exist('island_labels') ~= 3
%!     error('demo island_labels: island_labels not built or not on the path (pkg load sparsepix)');
%! end
%! [x, y] = meshgrid(linspace(-1, 1, 60));
%! picture = hypot(x - 0.4, y - 0.3) < 0.35 | hypot(x + 0.45, y + 0.4) < 0.3 ...
%!           | (abs(y - x / 3 + 0.55) < 0.06 & x > -0.2) | (abs(x + 0.6) < 0.05 & y > 0.1);
%! vertex = zeros(size(picture));
%! vertex(picture) = 1:nnz(picture);
%! down = vertex(1:end - 1, :) & vertex(2:end, :);
%! right = vertex(:, 1:end - 1) & vertex(:, 2:end);
%! above = vertex(1:end - 1, :);  below = vertex(2:end, :);
%! left = vertex(:, 1:end - 1);   beside = vertex(:, 2:end);
%! from = [above(down); left(right)];
%! to = [below(down); beside(right)];
%! n = nnz(picture);
%! sA = sparse([from; to], [to; from], true, n, n);
%! [labels, count] = island_labels(sA);
%! printf('%d pixels kept, %d regions of %s pixels\n', n, count, ...
%!        mat2str(accumarray(double(labels(:)), 1).'));
%! regions = zeros(size(picture));
%! regions(picture) = labels;
%! image(regions + 1);
%! colormap([1 1 1; hsv(count)]);
%! axis image off;
%! title(sprintf('island_labels: %d regions, each in its own colour', count), 'interpreter', 'none');
