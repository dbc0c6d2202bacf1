function sA = pixel_graph(vertex)
%PIXEL_GRAPH  The symmetric sparse pattern joining every two 8-connected kept pixels.
%   sA = pixel_graph(vertex): vertex holds each kept pixel's vertex number
%   (1 to the number of kept pixels), 0 elsewhere; sA is the logical
%   adjacency matrix of the kept pixels, each joined to its kept neighbours
%   across an edge or a corner.
[m, n] = size(vertex);
from = [];
to = [];
% Each neighbour pair once (down, right, down-right, up-right), then both ways.
for step = [1 0; 0 1; 1 1; -1 1].'
    rows = max(1, 1 - step(1)):min(m, m - step(1));
    cols = 1:n - step(2);
    a = vertex(rows, cols);
    b = vertex(rows + step(1), cols + step(2));
    both = a > 0 & b > 0;
    from = [from; a(both)]; %#ok<AGROW>
    to = [to; b(both)]; %#ok<AGROW>
end
sA = sparse([from; to], [to; from], true, nnz(vertex), nnz(vertex));
end
